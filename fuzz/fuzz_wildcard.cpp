// Feeds arbitrary bytes to the wildcard matcher as a pattern and a text (ill-formed UTF-8, NULs,
// now and then a megabyte of text). Besides crashes and sanitizer reports it checks two things
// that hold for every text: the text with each character escaped is a pattern that matches
// exactly that text, and wrapped in "*" it matches the text inside any other.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "web/wildcard.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// About one input in 128 is blown up to a megabyte. The choice rests on a hash rather than on a
// byte the fuzzer could learn to set, which would make nearly every run a slow one.
bool is_huge(const std::uint8_t* data, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash % 128 == 0;
}

// A backslash before every byte would split multi-byte characters, so it goes before each code
// point's first byte only.
std::string escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) out += '\\';
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const bool huge = is_huge(data, size);
  // Matching costs text length times the longest run between two stars, so a megabyte of text
  // gets a short pattern to keep the runs quick.
  const std::string pattern_text = provider.ConsumeRandomLengthString(huge ? 64 : 512);
  std::string text = provider.ConsumeRemainingBytesAsString();
  if (huge && !text.empty()) {
    while (text.size() < (1u << 20)) text += text;
  }

  if (const auto pattern = web::compile_wildcard_pattern(pattern_text)) {
    (void)pattern->matches(text);
  }
  if (huge) return 0;
  // Only valid UTF-8 compiles; the check below needs text that does.
  const auto exact = web::compile_wildcard_pattern(escaped(text));
  if (!exact) return 0;
  check(exact->matches(text));
  check(!exact->matches(text + "x"));
  const auto inside = web::compile_wildcard_pattern("*" + escaped(text) + "*");
  check(inside.has_value() && inside->matches(pattern_text + text + pattern_text));
  return 0;
}
