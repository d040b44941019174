// Components made of fixed text and groups that each repeat one set of characters, such as
// ":id(\d+)" or ":sub([a-z]+)", matched for test() without a regular expression engine: compiling
// an ICU expression costs some microseconds, more than everything else a pattern's compile does.
//
// Which texts such a component accepts does not depend on how greedy each loop is, so the matcher
// only follows every place in the input that the elements so far can reach, from left to right.

#include <algorithm>
#include <charconv>

#include "urlpattern_internal.h"

namespace web::urlpattern {
namespace {

// Counted repetitions above this are left to ICU, which has limits of its own.
constexpr std::uint32_t kMostCounted = 1000;

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void add_range(CharacterSet& set, unsigned char low, unsigned char high) {
  for (unsigned c = low; c <= high; ++c) set.ascii[c / 64] |= std::uint64_t{1} << (c % 64);
}

void complement(CharacterSet& set) {
  set.ascii[0] = ~set.ascii[0];
  set.ascii[1] = ~set.ascii[1];
  set.non_ascii = NonAscii::all;
}

CharacterSet digits() {
  CharacterSet set;
  add_range(set, '0', '9');
  return set;
}

CharacterSet word_characters() {
  CharacterSet set = digits();
  add_range(set, 'a', 'z');
  add_range(set, 'A', 'Z');
  add_range(set, '_', '_');
  return set;
}

// ECMAScript's ".": anything but the four line terminators.
CharacterSet not_line_terminator() {
  CharacterSet set;
  add_range(set, 0, 0x7F);
  set.ascii[0] &= ~((std::uint64_t{1} << '\n') | (std::uint64_t{1} << '\r'));
  set.non_ascii = NonAscii::all_but_line_terminators;
  return set;
}

// "\d", "\D", "\w" or "\W" at text[i] (after the "\").
std::optional<CharacterSet> class_escape(std::string_view text, std::size_t& i) {
  if (i >= text.size()) return std::nullopt;
  const char c = text[i++];
  CharacterSet set;
  if (c == 'd' || c == 'D') {
    set = digits();
  } else if (c == 'w' || c == 'W') {
    set = word_characters();
  } else {
    return std::nullopt;
  }
  if (c == 'D' || c == 'W') complement(set);
  return set;
}

// "[...]" of ASCII letters, digits, ranges between them, "\d" and "\w", or its "[^...]". Anything
// else (escapes, punctuation, nested classes, set operations) is left to the regular expression.
std::optional<CharacterSet> bracket_class(std::string_view text, std::size_t& i) {
  ++i;  // "["
  const bool negated = i < text.size() && text[i] == '^';
  if (negated) ++i;
  CharacterSet set;
  bool empty = true;
  while (i < text.size() && text[i] != ']') {
    if (text[i] == '\\') {
      ++i;
      auto escaped = class_escape(text, i);
      if (!escaped || escaped->non_ascii != NonAscii::none) return std::nullopt;
      set.ascii[0] |= escaped->ascii[0];
      set.ascii[1] |= escaped->ascii[1];
    } else if (is_ascii_alnum(text[i])) {
      const auto low = static_cast<unsigned char>(text[i++]);
      auto high = low;
      if (i + 1 < text.size() && text[i] == '-' && is_ascii_alnum(text[i + 1])) {
        high = static_cast<unsigned char>(text[i + 1]);
        if (high < low) return std::nullopt;
        i += 2;
      }
      add_range(set, low, high);
    } else {
      return std::nullopt;
    }
    empty = false;
  }
  if (empty || i == text.size()) return std::nullopt;
  ++i;  // "]"
  if (negated) complement(set);
  return set;
}

std::optional<std::uint32_t> number(std::string_view text, std::size_t& i) {
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
  if (ec != std::errc() || value > kMostCounted) return std::nullopt;
  i = static_cast<std::size_t>(end - text.data());
  return value;
}

// The whole of a regexp group's source as one set and one quantifier, such as "\d+", "[a-f0-9]{8}"
// or ".*?"; nullopt for anything else.
std::optional<SequenceElement> set_loop(std::string_view text) {
  std::size_t i = 0;
  if (text.empty()) return std::nullopt;
  std::optional<CharacterSet> set;
  if (text[0] == '.') {
    set = not_line_terminator();
    i = 1;
  } else if (text[0] == '\\') {
    i = 1;
    set = class_escape(text, i);
  } else if (text[0] == '[') {
    set = bracket_class(text, i);
  }
  if (!set) return std::nullopt;
  SequenceElement loop{.set = *set, .min = 1, .max = 1};
  if (i < text.size()) {
    switch (text[i]) {
      case '+':
        loop.max = kUnbounded;
        ++i;
        break;
      case '*':
        loop.min = 0;
        loop.max = kUnbounded;
        ++i;
        break;
      case '?':
        loop.min = 0;
        ++i;
        break;
      case '{': {
        ++i;
        auto low = number(text, i);
        if (!low) return std::nullopt;
        loop.min = loop.max = *low;
        if (i < text.size() && text[i] == ',') {
          ++i;
          loop.max = kUnbounded;
          if (i < text.size() && text[i] != '}') {
            auto high = number(text, i);
            if (!high || *high < *low) return std::nullopt;
            loop.max = *high;
          }
        }
        if (i == text.size() || text[i] != '}') return std::nullopt;
        ++i;
        break;
      }
      default:
        return std::nullopt;
    }
    if (i < text.size() && text[i] == '?') ++i;  // lazy: the same texts match
  }
  if (i != text.size()) return std::nullopt;
  return loop;
}

void append_literal(std::string_view text, std::vector<SequenceElement>& out) {
  if (text.empty()) return;
  if (out.empty() || !out.back().is_literal) out.push_back({.is_literal = true});
  out.back().literal += text;
}

}  // namespace

bool CharacterSet::contains(char32_t c) const noexcept {
  if (c < 0x80) return (ascii[c / 64] >> (c % 64)) & 1;
  switch (non_ascii) {
    case NonAscii::none:
      return false;
    case NonAscii::all:
      return true;
    case NonAscii::all_but_line_terminators:
      return c != 0x2028 && c != 0x2029;
  }
  return false;
}

std::optional<std::vector<SequenceElement>> make_sequence(const std::vector<Part>& parts,
                                                          const Options& options) {
  std::vector<SequenceElement> sequence;
  for (const Part& part : parts) {
    if (part.modifier != Modifier::none) return std::nullopt;
    if (part.type == PartType::fixed_text) {
      append_literal(part.value, sequence);
      continue;
    }
    std::optional<SequenceElement> loop;
    switch (part.type) {
      case PartType::segment_wildcard: {
        CharacterSet set;
        add_range(set, 0, 0x7F);
        set.non_ascii = NonAscii::all;
        if (options.delimiter != '\0') {
          const auto delimiter = static_cast<unsigned char>(options.delimiter);
          set.ascii[delimiter / 64] &= ~(std::uint64_t{1} << (delimiter % 64));
        }
        loop = SequenceElement{.set = set, .min = 1, .max = kUnbounded};
        break;
      }
      case PartType::full_wildcard:
        loop = SequenceElement{.set = not_line_terminator(), .min = 0, .max = kUnbounded};
        break;
      case PartType::regexp:
        loop = set_loop(part.value);
        break;
      case PartType::fixed_text:
        break;
    }
    if (!loop) return std::nullopt;
    append_literal(part.prefix, sequence);
    sequence.push_back(std::move(*loop));
    append_literal(part.suffix, sequence);
  }
  return sequence;
}

bool sequence_match(const std::vector<SequenceElement>& sequence, std::string_view input) {
  // The places (byte offsets, in order, each once) where what has matched so far can end.
  std::vector<std::size_t> reach{0};
  std::vector<std::size_t> next;
  for (const SequenceElement& element : sequence) {
    next.clear();
    if (element.is_literal) {
      for (std::size_t at : reach) {
        if (input.substr(at).starts_with(element.literal)) next.push_back(at + element.literal.size());
      }
    } else {
      // A run of the set from one place covers every run from a later place inside it; with a
      // bounded count each place still gets its own walk, of at most `max` characters.
      std::size_t covered = 0;
      bool any = false;
      for (std::size_t at : reach) {
        if (any && element.max == kUnbounded && at <= covered) continue;
        std::size_t position = at;
        std::uint32_t count = 0;
        while (true) {
          if (count >= element.min && (next.empty() || position > next.back())) {
            next.push_back(position);
          }
          if (count == element.max || position == input.size()) break;
          std::size_t after = position;
          if (!element.set.contains(next_code_point(input, after))) break;
          position = after;
          ++count;
        }
        covered = position;
        any = true;
      }
    }
    reach.swap(next);
    if (reach.empty()) return false;
  }
  return reach.back() == input.size();
}

}  // namespace web::urlpattern
