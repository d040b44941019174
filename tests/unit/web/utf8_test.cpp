#include <gtest/gtest.h>

#include <string_view>

#include "web/utf8.h"

namespace web {
namespace {

using namespace std::string_view_literals;

TEST(IsValidUtf8, AcceptsWellFormedTextOnly) {
  struct Case {
    std::string_view label, bytes;
    bool valid;
  };
  for (const auto& [label, bytes, valid] : {
           Case{"empty", ""sv, true},
           Case{"ascii_with_nul", "a\0b"sv, true},
           Case{"two_three_four_bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"sv, true},
           Case{"lone_continuation", "\x80"sv, false},
           Case{"overlong_slash", "\xC0\xAF"sv, false},
           Case{"surrogate", "\xED\xA0\x80"sv, false},
           Case{"truncated_at_end", "ok\xE2\x82"sv, false},
           Case{"above_u10ffff", "\xF4\x90\x80\x80"sv, false},
           Case{"ff_byte", "https://a/\xFF"sv, false},
       }) {
    EXPECT_EQ(is_valid_utf8(bytes), valid) << label;
  }
}

}  // namespace
}  // namespace web
