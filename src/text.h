#pragma once

// Text helpers for what the program reads from its environment and files.

#include <string>
#include <string_view>

namespace torvale {

// Trims code points with the Unicode White_Space property from both ends of valid UTF-8.
std::string_view trim_whitespace(std::string_view text) noexcept;

}  // namespace torvale
