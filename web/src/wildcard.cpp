#include "web/wildcard.h"

#include <unicode/utf8.h>

#include <cstddef>
#include <string>

namespace web {
namespace {

// Reads the code point at `index` and moves past it; a negative result marks malformed UTF-8.
std::int32_t next_code_point(std::string_view text, std::size_t& index) noexcept {
  std::int32_t c;
  auto i = static_cast<std::int32_t>(index);
  U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
  index = static_cast<std::size_t>(i);
  return c;
}

Error pattern_error(std::string_view pattern, std::string_view what) {
  return Error{"wildcard pattern \"" + std::string(pattern) + "\": " + std::string(what)};
}

}  // namespace

std::expected<WildcardPattern, Error> compile_wildcard_pattern(std::string_view pattern) {
  // Code point offsets are 32-bit inside ICU's macros.
  if (pattern.size() > INT32_MAX) return std::unexpected(pattern_error("", "too long"));
  WildcardPattern result;
  std::size_t i = 0;
  // Reads one literal code point of the pattern, taking a backslash escape into account.
  auto read_literal = [&](std::int32_t c) -> std::expected<char32_t, Error> {
    if (c == '\\') {
      if (i == pattern.size()) return std::unexpected(pattern_error(pattern, "ends with \"\\\""));
      c = next_code_point(pattern, i);
    }
    if (c < 0) return std::unexpected(pattern_error(pattern, "is not valid UTF-8"));
    return static_cast<char32_t>(c);
  };

  while (i < pattern.size()) {
    const std::size_t start = i;
    const std::int32_t c = next_code_point(pattern, i);
    using Kind = WildcardPattern::Kind;
    if (c == '*') {
      result.literal_only_ = false;
      // Consecutive stars mean the same as one and would only slow matching down.
      if (result.elements_.empty() || result.elements_.back().kind != Kind::any_run) {
        result.elements_.push_back({Kind::any_run, 0, 0, 0});
      }
      continue;
    }
    if (c == '?') {
      result.literal_only_ = false;
      result.elements_.push_back({Kind::any_one, 0, 0, 0});
      continue;
    }
    if (c == '[') {
      result.literal_only_ = false;
      Kind kind = Kind::set;
      if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
        kind = Kind::negated_set;
        ++i;
      }
      const auto first_range = static_cast<std::uint32_t>(result.ranges_.size());
      bool closed = false;
      bool first_item = true;
      while (i < pattern.size()) {
        std::int32_t item = next_code_point(pattern, i);
        if (item == ']' && !first_item) {
          closed = true;
          break;
        }
        first_item = false;
        auto low = read_literal(item);
        if (!low) return std::unexpected(low.error());
        char32_t high = *low;
        // A "-" makes a range unless it is the set's last character.
        if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
          ++i;
          auto last = read_literal(next_code_point(pattern, i));
          if (!last) return std::unexpected(last.error());
          if (*last < *low) {
            return std::unexpected(pattern_error(pattern, "has a range with reversed ends"));
          }
          high = *last;
        }
        result.ranges_.push_back({*low, high});
      }
      if (!closed) {
        return std::unexpected(pattern_error(pattern, "has an unclosed \"[\" at byte " +
                                                          std::to_string(start)));
      }
      result.elements_.push_back(
          {kind, 0, first_range, static_cast<std::uint32_t>(result.ranges_.size())});
      continue;
    }
    const std::size_t literal_start = c == '\\' ? i : start;
    auto literal = read_literal(c);
    if (!literal) return std::unexpected(literal.error());
    result.literal_.append(pattern.substr(literal_start, i - literal_start));
    result.elements_.push_back({Kind::literal, *literal, 0, 0});
  }
  if (!result.literal_only_) result.literal_.clear();
  return result;
}

bool WildcardPattern::element_matches(const Element& element,
                                      std::int32_t code_point) const noexcept {
  switch (element.kind) {
    case Kind::literal:
      return code_point >= 0 && static_cast<char32_t>(code_point) == element.code_point;
    case Kind::any_one:
      return true;
    case Kind::set:
    case Kind::negated_set: {
      bool in_set = false;
      if (code_point >= 0) {
        const auto c = static_cast<char32_t>(code_point);
        for (std::uint32_t r = element.first_range; r < element.end_range && !in_set; ++r) {
          in_set = ranges_[r].first <= c && c <= ranges_[r].last;
        }
      }
      return in_set == (element.kind == Kind::set);
    }
    case Kind::any_run:
      break;
  }
  return false;
}

bool WildcardPattern::matches(std::string_view text) const noexcept {
  if (literal_only_) return text == literal_;
  if (text.size() > INT32_MAX) return false;
  // Every element but "*" consumes exactly one character, so on a mismatch it is enough to let
  // the most recent "*" swallow one more character and retry from just after it: earlier stars
  // can never need to grow. That keeps the work at pattern length times text length.
  std::size_t element = 0;
  std::size_t position = 0;
  std::size_t star_element = elements_.size();  // none yet
  std::size_t star_position = 0;
  while (position < text.size()) {
    if (element < elements_.size() && elements_[element].kind == Kind::any_run) {
      // A final "*" takes whatever is left.
      if (element + 1 == elements_.size()) return true;
      star_element = element++;
      star_position = position;
      continue;
    }
    std::size_t next = position;
    const std::int32_t c = next_code_point(text, next);
    if (element < elements_.size() && element_matches(elements_[element], c)) {
      ++element;
      position = next;
      continue;
    }
    if (star_element == elements_.size()) return false;
    next_code_point(text, star_position);
    position = star_position;
    element = star_element + 1;
  }
  while (element < elements_.size() && elements_[element].kind == Kind::any_run) ++element;
  return element == elements_.size();
}

}  // namespace web
