// Compiles arbitrary bytes as one component's pattern and, where the component comes out as fixed
// text and "*" wildcards (matched without a regular expression), checks the match and the text of
// every wildcard against ICU running the standard's expression "^l0(.*)l1(.*)...$" on the same
// input. Crashes, sanitizer reports and any disagreement are findings.

#include <unicode/regex.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "component_fuzzing.h"

namespace {

using fuzzing::check;
namespace up = fuzzing::up;

// The literals around the wildcards; a lone "*" is held without any, as two empty ones.
std::vector<std::string> literals_of(const up::Component& component) {
  return component.literals.empty() ? std::vector<std::string>(2) : component.literals;
}

// The standard's expression for the literals, with ICU reading each literal as it stands.
std::unique_ptr<icu::RegexPattern> reference(const std::vector<std::string>& literals) {
  std::string source = "^";
  for (std::size_t i = 0; i < literals.size(); ++i) {
    if (i > 0) source += "([^\\x{a}\\x{d}\\x{2028}\\x{2029}]*)";
    up::append_icu_literal(literals[i], source);
  }
  source += '$';
  UParseError parse_error;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexPattern> regex(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), 0, parse_error, status));
  check(U_SUCCESS(status));
  return regex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto compiled =
      fuzzing::compile_from(data, size, up::kHostnameOptions, up::kDefaultOptions);
  if (!compiled || !compiled->component.plain) return 0;
  const up::Component& component = compiled->component;
  const std::string& input = compiled->input;

  const auto groups = up::component_exec(component, input);
  check(up::component_test(component, input) == groups.has_value());

  const std::vector<std::string> literals = literals_of(component);
  const auto regex = reference(literals);
  const icu::UnicodeString unicode_input = icu::UnicodeString::fromUTF8(input);
  const auto match = fuzzing::icu_match(*regex, unicode_input);
  if (!match) return 0;
  const bool matches = match->matches;
  check(matches == groups.has_value());
  if (!matches) return 0;
  check(groups->size() + 1 == literals.size());
  UErrorCode status = U_ZERO_ERROR;
  for (std::size_t i = 0; i < groups->size(); ++i) {
    std::string text;
    match->matcher->group(static_cast<std::int32_t>(i + 1), status).toUTF8String(text);
    check(U_SUCCESS(status));
    check((*groups)[i].second == text);
  }
  return 0;
}
