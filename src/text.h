#pragma once

// Text helpers for what the program reads from its environment and files.

#include <string>
#include <string_view>

namespace torvale {

bool is_valid_utf8(std::string_view bytes) noexcept;

// Trims code points with the Unicode White_Space property from both ends of valid UTF-8.
std::string_view trim_whitespace(std::string_view text) noexcept;

// Appends rel to base with one "/" between them; none when base is empty or ends in "/".
std::string join_path(std::string_view base, std::string_view rel);

}  // namespace torvale
