// Compiles one pattern component from arbitrary text and, where its test() follows a sequence of
// fixed text and set loops instead of a regular expression, checks that it accepts exactly the
// inputs that ICU accepts with the component's capturing expression (the one exec() runs).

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const bool pathname_like = provider.ConsumeBool();
  const std::string pattern_text = provider.ConsumeRandomLengthString(128);
  const std::string input = provider.ConsumeRemainingBytesAsString();
  if (!up::is_valid_utf8(pattern_text) || !up::is_valid_utf8(input)) return 0;
  auto component = up::compile_component(
      pattern_text, &keep, pathname_like ? up::kPathnameOptions : up::kHostnameOptions);
  if (!component || !component->sequence) return 0;

  const icu::RegexPattern* regex = component->capturing->get();
  check(regex != nullptr);
  const icu::UnicodeString unicode_input = icu::UnicodeString::fromUTF8(input);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(regex->matcher(unicode_input, status));
  check(U_SUCCESS(status));
  // Long inputs can make ICU backtrack for a long time; such runs prove nothing either way.
  matcher->setTimeLimit(500, status);
  const bool matches = matcher->matches(status);
  if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW) return 0;
  check(U_SUCCESS(status));
  check(up::component_test(*component, input) == matches);
  return 0;
}
