#pragma once

// The Base64 decoder with a chosen inner loop, so that tests can run each loop the processor has.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "web/error.h"

namespace web::base64_detail {

// The scalar loop runs everywhere; the vector loops on x86 processors with those extensions.
enum class Decoder : std::uint8_t { scalar, ssse3, avx2 };

bool supported(Decoder decoder) noexcept;

// base64_decode() with this inner loop, which must be supported.
std::expected<std::string, Error> decode(std::string_view text, Decoder decoder);

}  // namespace web::base64_detail
