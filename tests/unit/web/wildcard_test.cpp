#include "web/wildcard.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "match_case.h"

namespace {

struct MatchCase {
  std::string_view pattern;
  std::string_view text;
  bool matches;
};

std::ostream& operator<<(std::ostream& out, const MatchCase& c) {
  return out << match_case::label(c.pattern, c.text);
}

class WildcardMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(WildcardMatch, MatchesWholeText) {
  const MatchCase& c = GetParam();
  auto pattern = web::compile_wildcard_pattern(c.pattern);
  ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
  EXPECT_EQ(pattern->matches(c.text), c.matches) << c.pattern << " vs " << c.text;
}

// The labels and addresses of the access grants come first; the rest pins down the syntax.
INSTANTIATE_TEST_SUITE_P(
    Cases, WildcardMatch,
    testing::Values(
        MatchCase{"main", "main", true}, MatchCase{"main", "Main", false},
        MatchCase{"main", "main2", false}, MatchCase{"main", "mai", false},
        MatchCase{"main", "", false}, MatchCase{"", "", true}, MatchCase{"", "a", false},
        MatchCase{"mailto:*", "mailto:someone@example.com", true},
        MatchCase{"mailto:*", "mailto:", true}, MatchCase{"mailto:*", "MAILTO:x", false},
        MatchCase{"tel:*", "tel:+49 30 1234", true}, MatchCase{"tel:*", "xtel:1", false},
        MatchCase{"http://*", "http://example.com/a/b?c#d", true},
        MatchCase{"https://*", "https://example.com/", true},
        MatchCase{"https://*", "http://example.com/", false},
        MatchCase{"https://*", "file:///etc/passwd", false},
        // "*" runs across "/" and may be empty; "?" is exactly one code point.
        MatchCase{"a*b", "ab", true}, MatchCase{"a*b", "a/x/y/b", true},
        MatchCase{"a*b", "a/x/y/bc", false}, MatchCase{"*", "", true},
        MatchCase{"**", "anything", true}, MatchCase{"*a", "bbba", true},
        MatchCase{"*a*b*c*", "xaybzc", true}, MatchCase{"*a*b*c*", "xaybz", false},
        MatchCase{"a?c", "abc", true}, MatchCase{"a?c", "ac", false},
        MatchCase{"a?c", "a\xc3\xa9" "c", true}, MatchCase{"a?c", "a\xf0\x9f\x98\x80" "c", true},
        MatchCase{"a??c", "a\xc3\xa9" "c", false},
        // A malformed byte in the text is one character.
        MatchCase{"a?c", "a\xff" "c", true}, MatchCase{"a[!x]c", "a\xff" "c", true},
        MatchCase{"a[\xc3\xa9]c", "a\xff" "c", false},
        // Sets, ranges and their negation.
        MatchCase{"[abc]", "b", true}, MatchCase{"[abc]", "d", false},
        MatchCase{"[a-c]x", "cx", true}, MatchCase{"[a-c]x", "Cx", false},
        MatchCase{"[!a-c]", "d", true}, MatchCase{"[!a-c]", "a", false},
        MatchCase{"[^a-c]", "d", true}, MatchCase{"[^a-c]", "b", false},
        MatchCase{"[]]", "]", true}, MatchCase{"[!]]", "]", false}, MatchCase{"[!]]", "a", true},
        MatchCase{"[a-]", "-", true}, MatchCase{"[-a]", "-", true},
        MatchCase{"[\xc3\xa0-\xc3\xbf]", "\xc3\xa9", true},
        MatchCase{"[\xc3\xa0-\xc3\xbf]", "e", false},
        MatchCase{"[*?]", "*", true}, MatchCase{"[*?]", "x", false},
        // Backslash escapes, inside and outside sets.
        MatchCase{"a\\*", "a*", true}, MatchCase{"a\\*", "ab", false},
        MatchCase{"\\?", "?", true}, MatchCase{"\\?", "x", false},
        MatchCase{"[\\]]", "]", true}, MatchCase{"[a\\-z]", "b", false},
        MatchCase{"[a\\-z]", "-", true}, MatchCase{"\\[x]", "[x]", true},
        // Text with embedded NULs is compared in full.
        MatchCase{"a*", std::string_view("a\0b", 3), true},
        MatchCase{"a?b", std::string_view("a\0b", 3), true},
        MatchCase{"a", std::string_view("a\0", 2), false}),
    [](const auto& info) {
      return match_case::test_name(info.index, info.param.pattern, info.param.text);
    });

TEST(WildcardCompile, RejectsMalformedPatterns) {
  for (std::string_view pattern : {"[", "[abc", "a[", "[!", "[]", "[!]", "[z-a]", "a\\", "[a\\",
                                   "\xff", "a[\xff]", "\xc3"}) {
    auto compiled = web::compile_wildcard_pattern(pattern);
    ASSERT_FALSE(compiled.has_value()) << pattern;
    EXPECT_FALSE(compiled.error().message.empty());
  }
}

// Each extra "*a" used to double the work of a naive backtracking matcher; here the failing
// match has to finish promptly even for a pattern with a few hundred stars.
TEST(WildcardMatchCost, ManyStarsDoNotBacktrackExponentially) {
  std::string pattern;
  for (int i = 0; i < 300; ++i) pattern += "*a";
  pattern += "*b";
  auto compiled = web::compile_wildcard_pattern(pattern);
  ASSERT_TRUE(compiled.has_value());
  const std::string text(5000, 'a');
  EXPECT_FALSE(compiled->matches(text));
  EXPECT_TRUE(compiled->matches(text + "b"));
}

}  // namespace
