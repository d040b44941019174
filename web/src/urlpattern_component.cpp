// One component of a URL pattern: its part list turned into an ICU regular expression (the
// standard's "generate a regular expression and name list", in ICU's dialect), and matching.

#include <unicode/utext.h>

#include <algorithm>
#include <atomic>

#include "urlpattern_internal.h"
#include "web/url.h"

namespace web::urlpattern {
namespace {

// ICU counts its time limit in steps of the match engine, roughly milliseconds; a regexp group that
// backtracks for longer than this is cut off and the match fails.
constexpr std::int32_t kMatchTimeLimit = 200;
// The backtracking stack of one match, on the heap.
constexpr std::int32_t kMatchStackLimit = 8 * 1024 * 1024;

constexpr std::string_view kSpecialSchemes[] = {"ftp", "file", "http", "https", "ws", "wss"};

std::atomic<std::size_t> compiled_count{0};

std::unique_ptr<icu::RegexPattern> compile_regex(std::string_view source, UErrorCode& status) {
  UParseError parse_error;
  std::unique_ptr<icu::RegexPattern> regex(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), 0, parse_error, status));
  compiled_count.fetch_add(1, std::memory_order_relaxed);
  if (U_FAILURE(status)) regex.reset();
  return regex;
}

bool has_line_terminator(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') return true;
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
    if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
        (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      return true;
    }
  }
  return false;
}

// Whether test() can skip the regular expression: only fixed text and unmodified "*" groups.
bool is_plain(const std::vector<Part>& parts) {
  for (const Part& part : parts) {
    if (part.modifier != Modifier::none) return false;
    if (part.type != PartType::fixed_text && part.type != PartType::full_wildcard) return false;
    if (has_line_terminator(part.value) || has_line_terminator(part.prefix) ||
        has_line_terminator(part.suffix)) {
      return false;
    }
  }
  return true;
}

// The literals between the wildcards, and the wildcards as groups.
void make_plain(const std::vector<Part>& parts, Component& component) {
  component.literals.resize(1);
  for (const Part& part : parts) {
    if (part.type == PartType::fixed_text) {
      component.literals.back() += part.value;
      continue;
    }
    component.literals.back() += part.prefix;
    component.literals.push_back(part.suffix);
    component.group_names.push_back(part.name);
  }
  component.plain = true;
}

// Matches the text against literals[0] * literals[1] * ... as the regular expression "^l0(.*)l1
// (.*)...$" would, and gives each wildcard's text the same way: every "(.*)" takes as much as it
// can and still let the rest match, so each literal between two wildcards sits at the rightmost
// place that leaves room for the ones after it. Found from the right, these places are where a
// backtracking engine would end up, in one pass.
bool plain_match(const std::vector<std::string>& literals, std::string_view input,
                 std::vector<std::string_view>* wildcards) {
  if (literals.empty()) {
    // "*" on its own: the whole input is the wildcard's.
    if (has_line_terminator(input)) return false;
    if (wildcards) wildcards->assign(1, input);
    return true;
  }
  if (literals.size() == 1) return input == literals[0];
  // Wildcards match anything but line terminators, and the literals hold none.
  if (has_line_terminator(input)) return false;
  const std::string& first = literals.front();
  const std::string& last = literals.back();
  if (input.size() < first.size() + last.size()) return false;
  if (!input.starts_with(first) || !input.ends_with(last)) return false;
  // starts[i]: where literals[i] begins in the input.
  const std::size_t count = literals.size();
  std::size_t bound = input.size() - last.size();
  std::vector<std::size_t> starts;
  if (wildcards) starts.assign(count, 0);
  if (wildcards) starts[count - 1] = bound;
  for (std::size_t i = count - 2; i >= 1; --i) {
    const std::string& literal = literals[i];
    if (bound < first.size() + literal.size()) return false;
    const std::size_t found = input.substr(0, bound).rfind(literal);
    if (found == std::string_view::npos || found < first.size()) return false;
    bound = found;
    if (wildcards) starts[i] = found;
  }
  if (wildcards) {
    wildcards->clear();
    std::size_t end_of_literal = first.size();
    for (std::size_t i = 1; i < count; ++i) {
      wildcards->push_back(input.substr(end_of_literal, starts[i] - end_of_literal));
      end_of_literal = starts[i] + literals[i].size();
    }
  }
  return true;
}

// One run of a component's regular expression over UTF-8 input, without copying the input.
class RegexRun {
 public:
  RegexRun(const icu::RegexPattern& pattern, std::string_view input) {
    if (input.size() > INT32_MAX) return;
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&text_, input.data(), static_cast<std::int64_t>(input.size()), &status);
    matcher_.reset(pattern.matcher(status));
    if (U_FAILURE(status) || !matcher_) return;
    matcher_->reset(&text_);
    matcher_->setTimeLimit(kMatchTimeLimit, status);
    matcher_->setStackLimit(kMatchStackLimit, status);
    // Time-outs and stack exhaustion leave a failure status and count as no match.
    matched_ = U_SUCCESS(status) && matcher_->matches(status) && U_SUCCESS(status);
    gave_up_ = U_FAILURE(status);
  }
  ~RegexRun() {
    matcher_.reset();
    utext_close(&text_);
  }
  RegexRun(const RegexRun&) = delete;
  RegexRun& operator=(const RegexRun&) = delete;

  bool matched() const { return matched_; }
  // Whether the match ended early (time or stack) rather than finding that nothing matches.
  bool gave_up() const { return gave_up_; }

  // The text of a capture group; nullopt when it took part in no match.
  std::optional<std::string_view> group(std::int32_t number, std::string_view input) const {
    UErrorCode status = U_ZERO_ERROR;
    const std::int64_t start = matcher_->start64(number, status);
    const std::int64_t end = matcher_->end64(number, status);
    if (U_FAILURE(status) || start < 0 || end < start) return std::nullopt;
    return input.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  }

 private:
  UText text_ = UTEXT_INITIALIZER;
  std::unique_ptr<icu::RegexMatcher> matcher_;
  bool matched_ = false;
  bool gave_up_ = false;
};

struct GeneratedRegex {
  std::string source;
  std::vector<std::string> names;
  std::vector<std::int32_t> numbers;
  std::vector<bool> empty_means_unmatched;
  bool needs_captures = false;
};

// Follows the shapes of the standard's generated expressions, group for group, so that capture
// numbers and the matched text agree with it.
//
// Without `capture`, the expression only has to accept the same texts, for test(). Every group that
// the standard makes a capture is written "(?:" instead, and every loop is lazy: whether a loop
// takes as much as it can or as little changes which text each group would capture, never whether
// the whole input matches. ICU saves its whole state at each loop, with one slot for every capture
// group and every greedy loop over a set in the expression, so with either kind a long pattern's
// match took time and stack growing with the square of its length, and ran out of stack.
std::expected<GeneratedRegex, Error> generate_regular_expression(const std::vector<Part>& parts,
                                                                 const Options& options,
                                                                 bool capture) {
  const std::string_view open = capture ? "(" : "(?:";
  const std::string_view lazy = capture ? "" : "?";
  GeneratedRegex result;
  std::string& out = result.source;
  std::string segment_wildcard;
  if (options.delimiter != '\0') {
    segment_wildcard = "[^";
    append_icu_literal(std::string_view(&options.delimiter, 1), segment_wildcard);
    segment_wildcard += ']';
  } else {
    segment_wildcard = kIcuAnything;
  }
  segment_wildcard += "+?";
  const std::string full_wildcard = std::string(kIcuNotLineTerminator) + "*" + std::string(lazy);
  std::int32_t next_group = 1;
  for (const Part& part : parts) {
    std::string modifier(modifier_text(part.modifier));
    if (!modifier.empty()) modifier += lazy;
    if (part.type == PartType::fixed_text) {
      if (part.modifier == Modifier::none) {
        append_icu_literal(part.value, out);
      } else {
        out += "(?:";
        append_icu_literal(part.value, out);
        out += ')';
        out += modifier;
      }
      continue;
    }
    std::string value;
    int inner_captures = 0;
    switch (part.type) {
      case PartType::segment_wildcard:
        value = segment_wildcard;
        break;
      case PartType::full_wildcard:
        value = full_wildcard;
        break;
      case PartType::regexp: {
        auto translated = translate_regexp(part.value, capture, value);
        if (!translated) return std::unexpected(std::move(translated.error()));
        inner_captures = translated->captures;
        result.needs_captures = result.needs_captures || translated->needs_captures;
        break;
      }
      case PartType::fixed_text:
        break;
    }
    result.names.push_back(part.name);
    result.numbers.push_back(next_group);
    result.empty_means_unmatched.push_back(part.modifier == Modifier::optional &&
                                           part.prefix.empty() && part.suffix.empty());
    next_group += 1 + inner_captures;
    const bool repeating =
        part.modifier == Modifier::zero_or_more || part.modifier == Modifier::one_or_more;
    if (part.prefix.empty() && part.suffix.empty()) {
      out += open;
      if (!repeating) {
        out += value + ')';
        out += modifier;
      } else {
        out += "(?:" + value + ')';
        out += modifier;
        out += ')';
      }
      continue;
    }
    std::string prefix;
    std::string suffix;
    append_icu_literal(part.prefix, prefix);
    append_icu_literal(part.suffix, suffix);
    if (!repeating) {
      out += "(?:" + prefix;
      out += open;
      out += value + ')' + suffix + ')';
      out += modifier;
      continue;
    }
    // The first repetition goes without the prefix and the last without the suffix.
    out += "(?:" + prefix;
    out += open;
    out += "(?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*";
    out += lazy;
    out += ")" + suffix + ')';
    if (part.modifier == Modifier::zero_or_more) {
      out += '?';
      out += lazy;
    }
    next_group += inner_captures;  // the value appears twice
  }
  return result;
}

}  // namespace

const icu::RegexPattern* LazyRegex::get() const {
  std::call_once(once_, [this] {
    // The same parts gave the lean form without an error, so this one cannot fail either.
    auto generated = generate_regular_expression(parts_, options_, /*capture=*/true);
    if (!generated) return;
    UErrorCode status = U_ZERO_ERROR;
    regex_ = compile_regex(generated->source, status);
  });
  return regex_.get();
}

std::size_t regexes_compiled() noexcept { return compiled_count.load(std::memory_order_relaxed); }

std::expected<Component, Error> compile_component(std::string_view input, EncodingCallback encode,
                                                  const Options& options) {
  Component component;
  // The two commonest forms, which every origin of the access grants is made of, skip the tokens
  // and the part list: "*" alone (every component a pattern leaves out), and text in which no
  // character has a meaning in patterns, which the tokenizer and parser would make one fixed part.
  // Most components of most patterns are that "*", so it is held without any allocation: no
  // literals, and its one group's name is known.
  if (input == "*") {
    component.pattern_string = "*";
    component.plain = true;
    return component;
  }
  if (std::ranges::none_of(input, is_pattern_syntax)) {
    std::string encoded;
    if (!input.empty()) {
      auto result = encode(input);
      if (!result) return std::unexpected(std::move(result.error()));
      encoded = std::move(*result);
    }
    component.pattern_string = escape_pattern_string(encoded);
    component.literals.push_back(std::move(encoded));
    component.plain = true;
    return component;
  }

  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return std::unexpected(std::move(parts.error()));

  component.pattern_string = generate_pattern_string(*parts, options);
  if (is_plain(*parts)) {
    make_plain(*parts, component);
    return component;
  }
  // The lean form first: the names and group numbers are the same in both forms, and only a
  // pattern with backreferences or named groups inside its regexp groups needs the other at once.
  auto generated = generate_regular_expression(*parts, options, /*capture=*/false);
  if (!generated) return std::unexpected(std::move(generated.error()));
  const bool lean = !generated->needs_captures;
  if (!lean) {
    generated = generate_regular_expression(*parts, options, /*capture=*/true);
    if (!generated) return std::unexpected(std::move(generated.error()));
  }
  for (const Part& part : *parts) {
    if (part.type == PartType::regexp) component.has_regexp_groups = true;
  }
  component.group_names = std::move(generated->names);
  component.group_numbers = std::move(generated->numbers);
  component.empty_means_unmatched = std::move(generated->empty_means_unmatched);
  if (lean) {
    component.sequence = make_sequence(*parts, options);
    if (component.sequence) {
      component.capturing = std::make_unique<LazyRegex>(std::move(*parts), options);
      return component;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  component.regex = compile_regex(generated->source, status);
  if (!component.regex) {
    return std::unexpected(Error{"invalid regular expression in \"" + std::string(input) +
                                 "\": " + u_errorName(status)});
  }
  if (lean) component.capturing = std::make_unique<LazyRegex>(std::move(*parts), options);
  return component;
}

bool component_test(const Component& component, std::string_view input) {
  if (component.plain) return plain_match(component.literals, input, nullptr);
  if (component.sequence) return sequence_match(*component.sequence, input);
  const RegexRun run(*component.regex, input);
  if (run.matched() || !run.gave_up() || !component.capturing) return run.matched();
  // The lean form explores the loops in another order. Where it gives up, the form that exec()
  // runs decides, so that test() holds wherever exec() finds a match.
  const icu::RegexPattern* capturing = component.capturing->get();
  return capturing && RegexRun(*capturing, input).matched();
}

std::optional<Groups> component_exec(const Component& component, std::string_view input) {
  Groups groups;
  groups.reserve(component.group_names.size());
  if (component.plain) {
    std::vector<std::string_view> wildcards;
    if (!plain_match(component.literals, input, &wildcards)) return std::nullopt;
    if (component.literals.empty()) {
      groups.emplace_back("0", std::string(wildcards[0]));
      return groups;
    }
    for (std::size_t i = 0; i < wildcards.size(); ++i) {
      groups.emplace_back(component.group_names[i], std::string(wildcards[i]));
    }
    return groups;
  }
  const icu::RegexPattern* regex =
      component.capturing ? component.capturing->get() : component.regex.get();
  if (!regex) return std::nullopt;
  RegexRun run(*regex, input);
  if (!run.matched()) return std::nullopt;
  for (std::size_t i = 0; i < component.group_names.size(); ++i) {
    auto text = run.group(component.group_numbers[i], input);
    if (text && text->empty() && component.empty_means_unmatched[i]) text.reset();
    groups.emplace_back(component.group_names[i],
                        text ? std::optional<std::string>(*text) : std::nullopt);
  }
  return groups;
}

std::expected<std::string, Error> canonical_protocol(std::string_view value) {
  // A scheme as the URL parser writes it (an ASCII lower-case letter, then lower-case letters,
  // digits, "+", "-" and ".") comes back unchanged, so the parse of a whole dummy URL is skipped.
  auto is_letter = [](char c) { return c >= 'a' && c <= 'z'; };
  bool canonical = !value.empty() && is_letter(value.front());
  for (char c : value) {
    canonical = canonical && (is_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
                              c == '.');
  }
  if (canonical) return std::string(value);
  return canonical::protocol(value);
}

bool protocol_component_matches_special_scheme(const Component& protocol) {
  for (std::string_view scheme : kSpecialSchemes) {
    if (component_test(protocol, scheme)) return true;
  }
  return false;
}

}  // namespace web::urlpattern
