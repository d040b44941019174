// Compiles arbitrary bytes as one component's pattern and, where the component comes out as fixed
// text and "*" wildcards (matched without a regular expression), checks the match and the text of
// every wildcard against ICU running the standard's expression "^l0(.*)l1(.*)...$" on the same
// input. Crashes, sanitizer reports and any disagreement are findings.

#include <fuzzer/FuzzedDataProvider.h>
#include <unicode/regex.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "urlpattern_internal.h"

namespace {

namespace up = web::urlpattern;

void check(bool condition) {
  if (!condition) std::abort();
}

std::expected<std::string, web::Error> keep(std::string_view text) {
  return std::string(text);
}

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
  FuzzedDataProvider provider(data, size);
  const bool hostname_like = provider.ConsumeBool();
  const std::string pattern_text = provider.ConsumeRandomLengthString(128);
  const std::string input = provider.ConsumeRemainingBytesAsString();
  if (!up::is_valid_utf8(pattern_text) || !up::is_valid_utf8(input)) return 0;
  auto component = up::compile_component(
      pattern_text, &keep, hostname_like ? up::kHostnameOptions : up::kDefaultOptions);
  if (!component || !component->plain) return 0;

  const auto groups = up::component_exec(*component, input);
  check(up::component_test(*component, input) == groups.has_value());

  const std::vector<std::string> literals = literals_of(*component);
  const auto regex = reference(literals);
  const icu::UnicodeString unicode_input = icu::UnicodeString::fromUTF8(input);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(regex->matcher(unicode_input, status));
  check(U_SUCCESS(status));
  // Many wildcards make ICU backtrack for a long time; such inputs prove nothing either way.
  matcher->setTimeLimit(500, status);
  const bool matches = matcher->matches(status);
  if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW) return 0;
  check(U_SUCCESS(status));
  check(matches == groups.has_value());
  if (!matches) return 0;
  check(groups->size() + 1 == literals.size());
  for (std::size_t i = 0; i < groups->size(); ++i) {
    std::string text;
    matcher->group(static_cast<std::int32_t>(i + 1), status).toUTF8String(text);
    check(U_SUCCESS(status));
    check((*groups)[i].second == text);
  }
  return 0;
}
