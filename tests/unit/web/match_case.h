#pragma once

// The test name of a table row that holds a pattern, a text and whether the one matches the
// other: the row's number first (so the names stay apart), then "pattern_vs_text" with every run
// of characters other than ASCII letters and digits made one "_".

#include <cstddef>
#include <string>
#include <string_view>

namespace match_case {

inline std::string name_part(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain) {
      out += c;
    } else if (!out.empty() && !out.ends_with('_')) {
      out += '_';
    }
  }
  if (out.ends_with('_')) out.pop_back();
  return out.empty() ? "empty" : out;
}

// The row as the test list prints it, "pattern vs text", with any byte outside printable ASCII
// as "\xHH".
inline std::string label(std::string_view pattern, std::string_view text) {
  auto printable = [](std::string_view in) {
    std::string out;
    for (char c : in) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte < 0x7F) {
        out += c;
      } else {
        constexpr char hex[] = "0123456789ABCDEF";
        out += "\\x";
        out += hex[byte >> 4];
        out += hex[byte & 15];
      }
    }
    return out;
  };
  return printable(pattern) + " vs " + printable(text);
}

inline std::string test_name(std::size_t index, std::string_view pattern, std::string_view text) {
  return std::to_string(index) + "_" + name_part(pattern) + "_vs_" + name_part(text);
}

}  // namespace match_case
