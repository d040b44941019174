// One component of a URL pattern: its part list turned into an ICU regular expression (the
// standard's "generate a regular expression and name list", in ICU's dialect), and matching.

#include <unicode/utext.h>

#include "urlpattern_internal.h"

namespace web::urlpattern {
namespace {

// ICU counts its time limit in steps of the match engine, roughly milliseconds; a regexp group that
// backtracks for longer than this is cut off and the match fails.
constexpr std::int32_t kMatchTimeLimit = 200;
// The backtracking stack of one match, on the heap.
constexpr std::int32_t kMatchStackLimit = 8 * 1024 * 1024;

constexpr std::string_view kSpecialSchemes[] = {"ftp", "file", "http", "https", "ws", "wss"};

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

std::vector<std::string> plain_literals(const std::vector<Part>& parts) {
  std::vector<std::string> literals(1);
  for (const Part& part : parts) {
    if (part.type == PartType::fixed_text) {
      literals.back() += part.value;
      continue;
    }
    literals.back() += part.prefix;
    literals.push_back(part.suffix);
  }
  return literals;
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
  }
  ~RegexRun() {
    matcher_.reset();
    utext_close(&text_);
  }
  RegexRun(const RegexRun&) = delete;
  RegexRun& operator=(const RegexRun&) = delete;

  bool matched() const { return matched_; }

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
};

struct GeneratedRegex {
  std::string source;
  std::vector<std::string> names;
  std::vector<std::int32_t> numbers;
  std::vector<bool> empty_means_unmatched;
};

// Follows the shapes of the standard's generated expressions, group for group, so that capture
// numbers and the matched text agree with it.
std::expected<GeneratedRegex, Error> generate_regular_expression(const std::vector<Part>& parts,
                                                                 const Options& options) {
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
  std::int32_t next_group = 1;
  for (const Part& part : parts) {
    const std::string_view modifier = modifier_text(part.modifier);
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
        value = std::string(kIcuNotLineTerminator) + "*";
        break;
      case PartType::regexp: {
        auto captures = translate_regexp(part.value, value);
        if (!captures) return std::unexpected(std::move(captures.error()));
        inner_captures = *captures;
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
      if (!repeating) {
        out += '(' + value + ')';
        out += modifier;
      } else {
        out += "((?:" + value + ')';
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
      out += "(?:" + prefix + '(' + value + ')' + suffix + ')';
      out += modifier;
      continue;
    }
    // The first repetition goes without the prefix and the last without the suffix.
    out += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" +
           suffix + ')';
    if (part.modifier == Modifier::zero_or_more) out += '?';
    next_group += inner_captures;  // the value appears twice
  }
  return result;
}

}  // namespace

std::expected<Component, Error> compile_component(std::string_view input, EncodingCallback encode,
                                                  const Options& options) {
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return std::unexpected(std::move(parts.error()));
  auto generated = generate_regular_expression(*parts, options);
  if (!generated) return std::unexpected(std::move(generated.error()));

  Component component;
  UParseError parse_error;
  UErrorCode status = U_ZERO_ERROR;
  component.regex.reset(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(generated->source), 0, parse_error, status));
  if (U_FAILURE(status) || !component.regex) {
    return std::unexpected(Error{"invalid regular expression in \"" + std::string(input) +
                                 "\": " + u_errorName(status)});
  }
  component.pattern_string = generate_pattern_string(*parts, options);
  component.group_names = std::move(generated->names);
  component.group_numbers = std::move(generated->numbers);
  component.empty_means_unmatched = std::move(generated->empty_means_unmatched);
  for (const Part& part : *parts) {
    if (part.type == PartType::regexp) component.has_regexp_groups = true;
  }
  component.plain = is_plain(*parts);
  if (component.plain) component.literals = plain_literals(*parts);
  return component;
}

bool component_test(const Component& component, std::string_view input) {
  if (!component.plain) return RegexRun(*component.regex, input).matched();
  const std::vector<std::string>& literals = component.literals;
  if (literals.size() == 1) return input == literals[0];
  // Wildcards match anything but line terminators, and the literals hold none.
  if (has_line_terminator(input)) return false;
  const std::string& first = literals.front();
  const std::string& last = literals.back();
  if (input.size() < first.size() + last.size()) return false;
  if (!input.starts_with(first) || !input.ends_with(last)) return false;
  std::string_view middle = input.substr(first.size(), input.size() - first.size() - last.size());
  // Between two wildcards, the leftmost place of each literal leaves the most room for the rest.
  for (std::size_t i = 1; i + 1 < literals.size(); ++i) {
    const std::size_t found = middle.find(literals[i]);
    if (found == std::string_view::npos) return false;
    middle.remove_prefix(found + literals[i].size());
  }
  return true;
}

std::optional<Groups> component_exec(const Component& component, std::string_view input) {
  RegexRun run(*component.regex, input);
  if (!run.matched()) return std::nullopt;
  Groups groups;
  groups.reserve(component.group_names.size());
  for (std::size_t i = 0; i < component.group_names.size(); ++i) {
    auto text = run.group(component.group_numbers[i], input);
    if (text && text->empty() && component.empty_means_unmatched[i]) text.reset();
    groups.emplace_back(component.group_names[i],
                        text ? std::optional<std::string>(*text) : std::nullopt);
  }
  return groups;
}

bool protocol_component_matches_special_scheme(const Component& protocol) {
  for (std::string_view scheme : kSpecialSchemes) {
    if (component_test(protocol, scheme)) return true;
  }
  return false;
}

}  // namespace web::urlpattern
