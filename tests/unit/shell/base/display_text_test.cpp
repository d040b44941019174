// Texts bound for the window system are cut at a character boundary, never inside one.

#include <gtest/gtest.h>

#include <string>

#include "base/display_text.h"

namespace {

using shell::clip_display_text;

TEST(DisplayText, IsCutAtTheLastCharacterBoundaryWithinTheLimit) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t limit;
    std::string kept;
  };
  // For "ab\xc3\xa9" with limit 3, the two-byte character takes bytes 2 and 3. Keeping three bytes
  // would split it, so only "ab" is kept; with limit 4 the character ends at the limit and stays.
  const Case cases[] = {
      {"short enough", "abc", 3, "abc"},
      {"ASCII over the limit", "abcdef", 4, "abcd"},
      {"a two-byte character across the limit", "ab\xc3\xa9", 3, "ab"},
      {"a two-byte character ending at the limit", "ab\xc3\xa9z", 4, "ab\xc3\xa9"},
      {"a four-byte character across the limit", "a\xf0\x9f\x98\x80", 4, "a"},
      {"a first character longer than the limit", "\xe2\x82\xac", 2, ""},
      {"empty", "", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clip_display_text(c.text, c.limit), c.kept) << c.what;
  }
  // A 5000-byte ASCII text is expected to come back exactly display_text_limit bytes long, because
  // every byte boundary in it is a character boundary.
  EXPECT_EQ(shell::display_text(std::string(5000, 'x')).size(), shell::display_text_limit);
}

}  // namespace
