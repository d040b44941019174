#include <gtest/gtest.h>

#include <random>

#include "web/base64.h"

namespace web {
namespace {

struct DecodeCase {
  const char* name;
  std::string text;
  std::string expected;  // decoded bytes, or the error text
  bool ok;
};

class Base64Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Base64Decode, DecodesOrNamesTheFirstFault) {
  const auto& c = GetParam();
  auto result = base64_decode(c.text);
  if (c.ok) {
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(std::string(result->begin(), result->end()), c.expected);
  } else {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Base64Decode,
    testing::Values(
        DecodeCase{"empty", "", "", true},
        DecodeCase{"one_byte", "Zg==", "f", true},
        DecodeCase{"two_bytes", "Zm8=", "fo", true},
        DecodeCase{"three_bytes", "Zm9v", "foo", true},
        DecodeCase{"all_alphabet", "+/+/", "\xfb\xff\xbf", true},
        DecodeCase{"padding_missing", "Zm8", "Invalid padding", false},
        DecodeCase{"padding_missing_two", "Zg", "Invalid padding", false},
        DecodeCase{"too_much_padding", "Zg===", "Invalid symbol 61, offset 2.", false},
        DecodeCase{"short_padding", "Zg=", "Invalid padding", false},
        DecodeCase{"blank_inside", "Zm 9v", "Invalid symbol 32, offset 2.", false},
        DecodeCase{"line_break_in_full_group", "Zm9v\nZm9v", "Invalid symbol 10, offset 4.", false},
        DecodeCase{"url_safe_symbols", "Zm-_", "Invalid symbol 45, offset 2.", false},
        DecodeCase{"padding_in_full_group", "Zg==Zm9v", "Invalid symbol 61, offset 2.", false},
        DecodeCase{"invalid_in_full_group", "Zm!vZ!", "Invalid symbol 33, offset 2.", false},
        DecodeCase{"lone_trailing_invalid_byte_judged_first", "Zm!vZm9v!", "Invalid symbol 33, offset 8.", false},
        DecodeCase{"lone_trailing_symbol", "Zm9vZ", "Invalid input length: 5", false},
        DecodeCase{"lone_trailing_padding", "Zm9v=", "Invalid symbol 61, offset 4.", false},
        DecodeCase{"padding_first_in_last_group", "Zm9v=Zm9", "Invalid symbol 61, offset 4.", false},
        DecodeCase{"padding_second_in_last_group", "Z=m9", "Invalid symbol 61, offset 1.", false},
        DecodeCase{"symbol_after_padding", "Zm=v", "Invalid symbol 61, offset 2.", false},
        DecodeCase{"invalid_before_padding", "Z!==", "Invalid symbol 33, offset 1.", false},
        DecodeCase{"trailing_bits_two_symbols", "Zh==", "Invalid last symbol 104, offset 1.", false},
        DecodeCase{"trailing_bits_three_symbols", "Zm9=", "Invalid last symbol 57, offset 2.", false},
        DecodeCase{"high_byte", "Zm9\xc3", "Invalid symbol 195, offset 3.", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Base64, RoundTripsEveryLengthAndByte) {
  std::mt19937 random(7);
  for (std::size_t size = 0; size < 200; ++size) {
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    auto decoded = base64_decode(base64_encode(bytes.data(), bytes.size()));
    ASSERT_TRUE(decoded) << size;
    EXPECT_EQ(*decoded, bytes) << size;
  }
}

}  // namespace
}  // namespace web
