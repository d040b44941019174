// Builds domains from the fuzzer's bytes, each byte choosing a piece: ASCII, the letters that the
// domain parser encodes without ICU (Arabic ones among them, with the Bidi rule to keep), and code
// points that map, make dots, join, combine or turn a domain right-to-left, or any code point at
// all. Wherever the way past ICU answers, it must answer as ICU does for the whole domain.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include <unicode/utf8.h>

#include "url_internal.h"
#include "web/url.h"

namespace {

constexpr std::string_view pieces[] = {
    "a",      "Z",      "0",      "-",      "_",      "xn--",   "Xn--",      ".",
    ".",      "ü",      "ß",      "ς",      "é",      "я",      "ά",         "日",
    "テ",     "ト",     "한",     "ÿ",      "ぁ",     "Ü",      "\u3002",    "\uff0e",
    "\uff61", "\u2488", "\u00ad", "\u200c", "\u200d", "\u0308", "\u3099",    "\u0627",
    "\u0645", "\u064a", "\u0621", "\u063a", "\u0641", "1",      "-",         "\u05d0",
    "\u0661", "\u2135", "\ufb00", "\u0130", "\uff76", "\u01c5", "\ufffd",    "\x7f",
    " ",      "%",      "\u30fb", "\u4dc0", "\u00f7", "\u0345", "\U00020000"};

void append_code_point(std::string& out, std::uint32_t c) {
  char bytes[U8_MAX_LENGTH];
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(bytes, length, c);
  out.append(bytes, static_cast<std::size_t>(length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  std::string domain;
  while (provider.remaining_bytes() > 0 && domain.size() < 1024) {
    const auto choice = provider.ConsumeIntegral<std::uint8_t>();
    if (choice < std::size(pieces)) {
      domain += pieces[choice];
    } else if (choice < 160) {
      // Mostly the blocks the common way takes, so that its edges are met.
      static constexpr std::uint32_t starts[] = {0xc0,   0x370,  0x400, 0x3040,
                                                 0x3400, 0x4e00, 0xac00};
      const std::uint32_t start = starts[choice % std::size(starts)];
      append_code_point(domain, start + provider.ConsumeIntegralInRange<std::uint32_t>(0, 0x2ff));
    } else {
      std::uint32_t c = provider.ConsumeIntegralInRange<std::uint32_t>(0, 0x10ffff);
      if (c >= 0xd800 && c <= 0xdfff) c = 0xfffd;
      append_code_point(domain, c);
    }
  }
  if (const auto common = web::url_detail::common_domain_to_ascii(domain)) {
    if (*common != web::url_detail::unicode_to_ascii(domain, false)) std::abort();
  }
  (void)web::domain_to_ascii(domain, false);
  return 0;
}
