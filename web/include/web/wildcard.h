// Shell-style wildcard patterns over labels and addresses: "?" is one character (one UTF-8 code
// point), "*" any run of characters ("/" included), "[...]" one character of a set ("[!...]" and
// "[^...]" negate it; "a-z" is a range; "]" right after the opening bracket is literal), and a
// backslash makes the next character literal, inside brackets too. A pattern matches the whole
// text, case-sensitively. In the text, a byte that is not part of valid UTF-8 counts as one
// character that only "?", "*" and negated sets match.
//
// A compiled pattern is immutable, so one may be shared between threads without locking.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "web/error.h"

namespace web {

class WildcardPattern {
 public:
  // Runs in O(pattern length x text length) at worst and allocates nothing.
  bool matches(std::string_view text) const noexcept;

 private:
  friend std::expected<WildcardPattern, Error> compile_wildcard_pattern(std::string_view pattern);

  enum class Kind : std::uint8_t { literal, any_one, any_run, set, negated_set };
  struct Element {
    Kind kind;
    char32_t code_point;  // literal only
    std::uint32_t first_range;  // sets: ranges_[first_range, end_range)
    std::uint32_t end_range;
  };
  struct Range {
    char32_t first;
    char32_t last;
  };

  bool element_matches(const Element& element, std::int32_t code_point) const noexcept;

  // A pattern without wildcards is kept as its unescaped text and compared directly.
  bool literal_only_ = true;
  std::string literal_;
  std::vector<Element> elements_;
  std::vector<Range> ranges_;
};

// Fails on an unclosed "[", a range whose ends are reversed, a trailing backslash and on a pattern
// that is not valid UTF-8.
std::expected<WildcardPattern, Error> compile_wildcard_pattern(std::string_view pattern);

}  // namespace web
