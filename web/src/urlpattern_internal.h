#pragma once

// The stages of URL Pattern compilation, shared by the urlpattern_*.cpp files only:
// tokenizer -> pattern parser (part list) -> regular expression and pattern string -> component.
// Positions are byte offsets into UTF-8 text that the public entry points have checked.

#include <unicode/regex.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/error.h"
#include "web/url_pattern.h"

namespace web::urlpattern {

// --- Tokens ------------------------------------------------------------------------------------

enum class TokenType : std::uint8_t {
  open,
  close,
  regexp,
  name,
  character,
  escaped_character,
  other_modifier,
  asterisk,
  end,
  invalid_character,
};

struct Token {
  TokenType type;
  std::size_t index;       // where the token starts in the input
  std::string_view value;  // points into the input
};

enum class TokenizePolicy : std::uint8_t { strict, lenient };

std::expected<std::vector<Token>, Error> tokenize(std::string_view input, TokenizePolicy policy);

// ECMAScript's IdentifierStart (first) or IdentifierPart code points.
bool is_valid_name_code_point(char32_t code_point, bool first) noexcept;

// Decodes the code point at `index` of valid UTF-8 and moves past it.
char32_t next_code_point(std::string_view text, std::size_t& index) noexcept;

// --- Parts -------------------------------------------------------------------------------------

enum class PartType : std::uint8_t { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class Modifier : std::uint8_t { none, optional, zero_or_more, one_or_more };

struct Part {
  PartType type;
  std::string value;  // fixed text, or the ECMAScript source of a regexp group
  Modifier modifier = Modifier::none;
  std::string name;
  std::string prefix;
  std::string suffix;
};

// The delimiter and prefix code points; '\0' stands for the empty string.
struct Options {
  char delimiter = '\0';
  char prefix = '\0';
};

inline constexpr Options kDefaultOptions{};
inline constexpr Options kHostnameOptions{'.', '\0'};
inline constexpr Options kPathnameOptions{'/', '/'};

// Validates and encodes one piece of fixed text of a component.
using EncodingCallback = std::expected<std::string, Error> (*)(std::string_view);

std::expected<std::vector<Part>, Error> parse_pattern_string(std::string_view input,
                                                             const Options& options,
                                                             EncodingCallback encode);

std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options);

// "*", "?", "+" or "".
std::string_view modifier_text(Modifier modifier) noexcept;

// The ECMAScript form of the segment wildcard for these options, e.g. "[^\/]+?".
std::string segment_wildcard_regexp(const Options& options);

// The characters that have a meaning in pattern strings: "+*?:{}()\\". A switch, not a search of
// a string of them, which costs a call for every character of every pattern.
constexpr bool is_pattern_syntax(char c) noexcept {
  switch (c) {
    case '+':
    case '*':
    case '?':
    case ':':
    case '{':
    case '}':
    case '(':
    case ')':
    case '\\':
      return true;
    default:
      return false;
  }
}

std::string escape_pattern_string(std::string_view input);

// --- Regular expressions -----------------------------------------------------------------------

// ICU sets for ECMAScript's "." (anything but a line terminator) and "[^]" (anything).
inline constexpr std::string_view kIcuNotLineTerminator = "[^\\x{a}\\x{d}\\x{2028}\\x{2029}]";
inline constexpr std::string_view kIcuAnything = "[\\x{0}-\\x{10ffff}]";

struct RegexpTranslation {
  int captures = 0;             // capturing groups in the source
  bool needs_captures = false;  // backreferences or named groups, which only work as captures
};

// Rewrites the ECMAScript source of a regexp group (as the "v" flag reads it) into ICU's syntax
// with the same meaning, appending to `out`. Without `capture`, its groups are written as
// non-capturing ones where that changes nothing but the cost of a match (see needs_captures).
// Fails on what ECMAScript rejects and on the few things ICU cannot express.
std::expected<RegexpTranslation, Error> translate_regexp(std::string_view source, bool capture,
                                                         std::string& out);

// Appends `text` so that ICU reads every character literally.
void append_icu_literal(std::string_view text, std::string& out);

// --- Sequences ---------------------------------------------------------------------------------

// Which code points from U+0080 up a set holds.
enum class NonAscii : std::uint8_t { none, all, all_but_line_terminators };

struct CharacterSet {
  std::array<std::uint64_t, 2> ascii{};  // one bit for each ASCII code point
  NonAscii non_ascii = NonAscii::none;
  bool contains(char32_t c) const noexcept;
};

inline constexpr std::uint32_t kUnbounded = UINT32_MAX;

// Fixed text, or min to max code points of one set.
struct SequenceElement {
  bool is_literal = false;
  std::string literal;
  CharacterSet set;
  std::uint32_t min = 0;
  std::uint32_t max = 0;
};

// The part list as a sequence of fixed text and set loops, when it is one: no modifiers, and every
// group a wildcard or a regexp group of one set under one quantifier ("\d+", "[a-z]{2,8}").
std::optional<std::vector<SequenceElement>> make_sequence(const std::vector<Part>& parts,
                                                          const Options& options);

// Whether all of input is a match of the sequence, as the regular expression would decide.
bool sequence_match(const std::vector<SequenceElement>& sequence, std::string_view input);

// --- Components --------------------------------------------------------------------------------

// A component's regular expression with capture groups, written and compiled when exec() first
// needs it: the matching alone (test()) runs a leaner one, and most patterns are only tested. Safe
// to use from several threads at once.
class LazyRegex {
 public:
  LazyRegex(std::vector<Part> parts, const Options& options)
      : parts_(std::move(parts)), options_(options) {}
  // nullptr when ICU refuses the source, which it accepted in its non-capturing form.
  const icu::RegexPattern* get() const;

 private:
  std::vector<Part> parts_;
  Options options_;
  mutable std::once_flag once_;
  mutable std::unique_ptr<icu::RegexPattern> regex_;
};

struct Component {
  std::string pattern_string;
  // Names of the matching groups in order, with the capture group that holds each in the
  // capturing regular expression.
  std::vector<std::string> group_names;
  std::vector<std::int32_t> group_numbers;
  // ECMAScript never lets an optional group take part with an empty match, where ICU does; for
  // groups that stand alone under "?", an empty capture therefore means the group took no part.
  // Both are left empty where no regular expression runs.
  std::vector<bool> empty_means_unmatched;
  bool has_regexp_groups = false;
  // A pattern of only fixed text and "*" wildcards is matched without any regular expression, by
  // comparing pieces of text: literals[0] * literals[1] * ... (one literal: equality; none: a
  // lone "*", whose group is named "0").
  bool plain = false;
  std::vector<std::string> literals;
  // Otherwise `regex` decides whether the input matches. It holds capture groups only where the
  // pattern needs them (backreferences): a capture costs every step of a backtracking match, which
  // grew with the square of the group count. `capturing` is then the form with groups for exec();
  // null when `regex` is that form already.
  std::unique_ptr<icu::RegexPattern> regex;
  std::unique_ptr<LazyRegex> capturing;
  // Or, without `regex`, test() follows this sequence instead (exec() still uses `capturing`).
  std::optional<std::vector<SequenceElement>> sequence;
};

// The number of ICU regular expressions that the library has compiled so far, for tests and
// benchmarks of the compiler.
std::size_t regexes_compiled() noexcept;

std::expected<Component, Error> compile_component(std::string_view input, EncodingCallback encode,
                                                  const Options& options);

bool component_test(const Component& component, std::string_view input);

using Groups = std::vector<std::pair<std::string, std::optional<std::string>>>;
std::optional<Groups> component_exec(const Component& component, std::string_view input);

bool protocol_component_matches_special_scheme(const Component& protocol);

// canonical::protocol, quicker for text that is canonical already.
std::expected<std::string, Error> canonical_protocol(std::string_view value);

}  // namespace web::urlpattern

namespace web {

struct UrlPattern::Compiled {
  // In the order protocol, username, password, hostname, port, pathname, search, hash.
  std::array<urlpattern::Component, 8> components;
};

}  // namespace web
