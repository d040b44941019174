#pragma once

// What the fuzzers that hold one compiled pattern component against ICU have in common: reading
// the input as a pattern and a text, compiling the pattern, and a full match by ICU that may give
// up.

#include <fuzzer/FuzzedDataProvider.h>
#include <unicode/regex.h>

#include <cstdint>
#include <cstdlib>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "urlpattern_internal.h"
#include "web/utf8.h"

namespace fuzzing {

namespace up = web::urlpattern;

inline void check(bool condition) {
  if (!condition) std::abort();
}

struct CompiledComponent {
  up::Component component;
  std::string input;
};

// Reads from the fuzzer's bytes which of the two option sets to compile with, up to 128 bytes of
// pattern, and the rest as the text to match. Nothing when either text is not UTF-8 or the pattern
// does not compile.
inline std::optional<CompiledComponent> compile_from(const std::uint8_t* data, std::size_t size,
                                                     const up::Options& when_set,
                                                     const up::Options& otherwise) {
  FuzzedDataProvider provider(data, size);
  const bool set = provider.ConsumeBool();
  const std::string pattern_text = provider.ConsumeRandomLengthString(128);
  std::string input = provider.ConsumeRemainingBytesAsString();
  if (!web::is_valid_utf8(pattern_text) || !web::is_valid_utf8(input)) return std::nullopt;
  // The text is taken as it stands, so that the component sees exactly the fuzzer's bytes.
  const auto keep = [](std::string_view text) -> std::expected<std::string, web::Error> {
    return std::string(text);
  };
  auto component = up::compile_component(pattern_text, keep, set ? when_set : otherwise);
  if (!component) return std::nullopt;
  return CompiledComponent{std::move(*component), std::move(input)};
}

struct IcuMatch {
  std::unique_ptr<icu::RegexMatcher> matcher;  // for the groups of a match
  bool matches = false;
};

// Whether regex matches the whole of input. Nothing when ICU gave up: some expressions make it
// backtrack for a long time, and such runs prove nothing either way. The matcher reads input,
// which has to outlive it.
inline std::optional<IcuMatch> icu_match(const icu::RegexPattern& regex,
                                         const icu::UnicodeString& input) {
  UErrorCode status = U_ZERO_ERROR;
  IcuMatch match{std::unique_ptr<icu::RegexMatcher>(regex.matcher(input, status))};
  check(U_SUCCESS(status));
  match.matcher->setTimeLimit(500, status);
  match.matches = match.matcher->matches(status);
  if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW) return std::nullopt;
  check(U_SUCCESS(status));
  return match;
}

}  // namespace fuzzing
