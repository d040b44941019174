// The domain parser's way past ICU for common non-ASCII domains, held against ICU's processing of
// the whole domain: for every code point on its own, for typical and tricky domains, and for
// random domains made of pieces that map, make dots, join, combine or turn a domain right-to-left.

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "url_internal.h"

namespace {

using web::url_detail::common_domain_to_ascii;
using web::url_detail::unicode_to_ascii;

std::string utf8(UChar32 c) {
  char bytes[4];
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(bytes, length, c);
  return std::string(bytes, static_cast<std::size_t>(length));
}

// What makes a label of such code points its own UTS #46 mapping and normalisation, checked with
// ICU's own data: mapped to itself, no interaction with what precedes it, strong left-to-right
// (so no domain of them is a Bidi domain name) but for the Arabic letters, which are strong
// right-to-left (AL), and not a mark that could not start a label.
void expect_kept_as_it_is(UChar32 c) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* uts46 = unorm2_getInstance(nullptr, "uts46", UNORM2_COMPOSE, &status);
  ASSERT_TRUE(U_SUCCESS(status));
  UChar text[2];
  std::int32_t length = 0;
  U16_APPEND_UNSAFE(text, length, c);
  UChar mapped[8];
  const std::int32_t mapped_length = unorm2_normalize(uts46, text, length, mapped, 8, &status);
  EXPECT_TRUE(U_SUCCESS(status));
  EXPECT_EQ(std::u16string(mapped, mapped + mapped_length), std::u16string(text, text + length));
  EXPECT_TRUE(unorm2_hasBoundaryBefore(uts46, c));
  const bool arabic = c >= 0x600 && c <= 0x6ff;
  EXPECT_EQ(u_charDirection(c), arabic ? U_RIGHT_TO_LEFT_ARABIC : U_LEFT_TO_RIGHT);
  const auto type = u_charType(c);
  EXPECT_TRUE(type != U_NON_SPACING_MARK && type != U_COMBINING_SPACING_MARK &&
              type != U_ENCLOSING_MARK);
}

TEST(CommonDomainToAscii, EveryCodePointItTakesIsOneIcuKeepsAndGivesTheSameResult) {
  std::size_t taken = 0;
  for (UChar32 c = 0x80; c <= 0x10ffff; ++c) {
    if (c >= 0xd800 && c <= 0xdfff) continue;
    const std::string domain = "a" + utf8(c) + "-1." + utf8(c);
    const auto common = common_domain_to_ascii(domain);
    if (!common) continue;
    ++taken;
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << c);
    EXPECT_EQ(common, unicode_to_ascii(domain, false));
    expect_kept_as_it_is(c);
    if (HasFailure()) return;
  }
  EXPECT_GT(taken, 30'000u);  // not vacuous: CJK and Hangul alone are more
}

TEST(CommonDomainToAscii, AnswersForCommonDomainsAsIcuDoes) {
  struct Case {
    const char* input;
    std::string output;
  };
  const Case cases[] = {
      {"bücher.example", "xn--bcher-kva.example"},
      {"Straße.DE", "xn--strae-oqa.de"},
      {"пример.рф", "xn--e1afmkfd.xn--p1ai"},
      {"日本語.jp", "xn--wgv71a119e.jp"},
      {"παράδειγμα.δοκιμή", "xn--hxajbheg2az3al.xn--jxalpdlp"},
      {"한국.kr", "xn--3e0b707e.kr"},
      {"例え.テスト", "xn--r8jz45g.xn--zckzah"},
      {"مثال.إختبار", "xn--mgbh0fb.xn--kgbechtv"},
      {"مثال1.com", "xn--1-ymcl5hc.com"},  // a Bidi domain name of labels that keep the rule
      // Errors the URL Standard ignores: empty labels, hyphens, lengths.
      {"ü..a.", "xn--tda..a."},
      {"-ü-.ab--c", "xn-----xka.ab--c"},
      {"ü1234567890123456789012345678901234567890123456789012345678901234",
       "xn--1234567890123456789012345678901234567890123456789012345678901234-kug"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto common = common_domain_to_ascii(c.input);
    const auto icu = unicode_to_ascii(c.input, false);
    ASSERT_TRUE(common.has_value());
    EXPECT_EQ(common, icu);
    EXPECT_EQ(*common, c.output);
  }
}

TEST(CommonDomainToAscii, LeavesToIcuWhatMapsJoinsCombinesOrIsRightToLeft) {
  for (const char* input : {
           "ü.xn--zca",   // an ACE label is decoded and checked
           "ü.XN--ZCA",   // in any case
           "Ü.de",        // mapped
           "a\u3002ü",    // a full stop that maps to '.'
           "\u2488ü",     // maps to "1."
           "u\u0308.de",  // composes
           "\u00adü",     // mapped to nothing
           "a\u200dü",    // a joiner
           "ü.\u05d0",    // a Bidi domain name: every label is checked
           "\u2135ü",     // maps to a Hebrew letter
           "\xc3",        // ill-formed
       }) {
    SCOPED_TRACE(input);
    EXPECT_FALSE(common_domain_to_ascii(input).has_value());
  }
}

// Random domains of pieces: where the common way answers, it answers as ICU does.
TEST(CommonDomainToAscii, AgreesWithIcuOnRandomDomains) {
  const std::vector<std::string> pieces = {
      "a",      "Z",         "0",          "9",      "-",      "_",      "xn--",   "Xn--",
      ".",      ".",         "",           "ü",      "ß",      "ς",      "é",      "я",
      "ά",      "日",        "テ",         "ト",     "한",     "ÿ",      "ぁ",     "Ü",
      "\u3002", "\uff0e",    "\uff61",     "\u2488", "\u00ad", "\u200c", "\u200d", "\u0308",
      "\u3099", "\u0627",    "\u0645",     "\u064a", "\u0621", "\u063a", "\u0641", "\u05d0",
      "\u0661", "\u2135",    "\ufb00",     "\u0130", "\uff76", "\u01c5", "\ufffd", "\x7f",
      " ",      "%",         "\U0001f600", "\u30fb", "\u4dc0", "\u00f7", "\u00d7", "\u03c2",
      "\u0345", "\U00020000"};
  std::mt19937 random(24);
  std::size_t answered = 0, declined = 0;
  for (int round = 0; round < 100'000; ++round) {
    std::string domain;
    const unsigned count = 1 + random() % 8;
    for (unsigned i = 0; i < count; ++i) domain += pieces[random() % pieces.size()];
    const auto common = common_domain_to_ascii(domain);
    if (!common) {
      ++declined;
      continue;
    }
    ++answered;
    ASSERT_EQ(common, unicode_to_ascii(domain, false)) << domain;
  }
  // Both ways are exercised.
  EXPECT_GT(answered, 1'000u);
  EXPECT_GT(declined, 1'000u);
}

}  // namespace
