// Feeds arbitrary bytes to the URL Pattern compiler, as a constructor string or as the eight
// members of an init, and tests a URL from the same bytes against what compiles. Ill-formed UTF-8
// and NULs come with the bytes; now and then the URL, and more rarely the pattern (compiling a
// megabyte of pattern takes seconds under the sanitizers), is repeated up to a megabyte. Besides
// crashes, sanitizer reports and hangs (runaway regexp groups must be cut off) it checks that
// test(), which skips the regular expression for plain patterns, accepts whatever exec() accepts.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "web/url.h"
#include "web/url_pattern.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Which inputs grow to a megabyte rests on a hash rather than on a byte the fuzzer could learn to
// set, which would make nearly every run a slow one.
std::uint32_t hash_of(const std::uint8_t* data, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

void grow_to_a_megabyte(std::string& text) {
  if (text.empty()) return;
  while (text.size() < (1u << 20)) text += text;
}

web::UrlPatternInit consume_init(FuzzedDataProvider& provider) {
  web::UrlPatternInit init;
  for (auto member : {&web::UrlPatternInit::protocol, &web::UrlPatternInit::username,
                      &web::UrlPatternInit::password, &web::UrlPatternInit::hostname,
                      &web::UrlPatternInit::port, &web::UrlPatternInit::pathname,
                      &web::UrlPatternInit::search, &web::UrlPatternInit::hash}) {
    if (provider.ConsumeBool()) init.*member = provider.ConsumeRandomLengthString(64);
  }
  return init;
}

void exercise(const web::UrlPattern& pattern, const std::string& url_text,
              const web::UrlPatternInit& input) {
  (void)pattern.protocol();
  (void)pattern.hash();
  (void)pattern.has_regexp_groups();
  if (const auto url = web::Url::parse(url_text)) {
    const bool tested = pattern.test(*url);
    const auto result = pattern.exec(*url);
    // exec() may give up on a runaway expression that test() never needed to run.
    check(!result || tested);
    if (result) check(result->pathname.input == url->pathname());
  }
  const bool tested = pattern.test(input);
  check(!pattern.exec(input) || tested);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const bool as_init = provider.ConsumeBool();
  const std::uint32_t hash = hash_of(data, size);
  const bool huge_url = hash % 64 == 0;
  const bool huge_pattern = hash % 1024 == 1;
  std::string url_text = provider.ConsumeRandomLengthString(256);
  if (huge_url) grow_to_a_megabyte(url_text);
  const web::UrlPatternInit input = consume_init(provider);

  if (as_init) {
    web::UrlPatternInit init = consume_init(provider);
    if (huge_pattern && init.pathname) grow_to_a_megabyte(*init.pathname);
    if (const auto pattern = web::UrlPattern::compile(init)) exercise(*pattern, url_text, input);
    return 0;
  }
  std::string text = provider.ConsumeRemainingBytesAsString();
  if (huge_pattern) grow_to_a_megabyte(text);
  const auto init = web::parse_constructor_string(text);
  const auto pattern = web::UrlPattern::compile(text);
  // compile() is parse_constructor_string() followed by compiling the init.
  check(!pattern || (init && init->protocol));
  if (pattern) exercise(*pattern, url_text, input);
  return 0;
}
