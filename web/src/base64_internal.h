#pragma once

// The Base64 decoder and encoder with a chosen inner loop, so that tests can run each loop the
// processor has.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "web/error.h"

namespace web::base64_detail {

// The scalar loop runs everywhere; the vector loops on x86 processors with those extensions.
enum class Loop : std::uint8_t { scalar, ssse3, avx2 };

bool supported(Loop loop) noexcept;

// The widest loop that this processor runs.
Loop widest_loop() noexcept;

// base64_decode() with this inner loop, which must be supported.
std::expected<std::string, Error> decode(std::string_view text, Loop loop);

// base64_encode() with this inner loop, which must be supported.
std::string encode(const std::uint8_t* data, std::size_t size, Loop loop);

}  // namespace web::base64_detail
