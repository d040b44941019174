#pragma once

#include <string>
#include <string_view>

namespace web {

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD, as the Encoding Standard's
// UTF-8 decoder reads it.
std::string to_valid_utf8(std::string_view bytes);

// Whether the bytes are well-formed UTF-8: no ill-formed sequence, surrogate or overlong form.
bool is_valid_utf8(std::string_view bytes) noexcept;

}  // namespace web
