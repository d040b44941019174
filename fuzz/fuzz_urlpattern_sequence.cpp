// Compiles one pattern component from arbitrary text and, where its test() follows a sequence of
// fixed text and set loops instead of a regular expression, checks that it accepts exactly the
// inputs that ICU accepts with the component's capturing expression (the one exec() runs).

#include <unicode/regex.h>

#include <cstdint>
#include <string>

#include "component_fuzzing.h"

using fuzzing::check;
namespace up = fuzzing::up;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto compiled =
      fuzzing::compile_from(data, size, up::kPathnameOptions, up::kHostnameOptions);
  if (!compiled || !compiled->component.sequence) return 0;
  const up::Component& component = compiled->component;

  const icu::RegexPattern* regex = component.capturing->get();
  check(regex != nullptr);
  const icu::UnicodeString unicode_input = icu::UnicodeString::fromUTF8(compiled->input);
  const auto match = fuzzing::icu_match(*regex, unicode_input);
  if (!match) return 0;
  check(up::component_test(component, compiled->input) == match->matches);
  return 0;
}
