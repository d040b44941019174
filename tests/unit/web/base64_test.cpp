#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "base64_internal.h"
#include "web/base64.h"

namespace web {
namespace {

using base64_detail::Loop;

// Every inner loop that this processor can run; each must give the same bytes and the same errors.
std::vector<Loop> loops() {
  std::vector<Loop> found;
  for (Loop loop : {Loop::scalar, Loop::ssse3, Loop::avx2}) {
    if (base64_detail::supported(loop)) found.push_back(loop);
  }
  return found;
}

std::string loop_name(Loop loop) {
  switch (loop) {
    case Loop::scalar:
      return "scalar";
    case Loop::ssse3:
      return "ssse3";
    case Loop::avx2:
      return "avx2";
  }
  return "unknown";
}

}  // namespace

// The test list names a loop, not its byte.
namespace base64_detail {
static void PrintTo(Loop loop, std::ostream* out) { *out << loop_name(loop); }
}  // namespace base64_detail

namespace {

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(random());
  return bytes;
}

std::string encode(const std::string& bytes) {
  return base64_encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

struct DecodeCase {
  const char* name;
  std::string text;
  std::string expected;  // decoded bytes, or the error text
  bool ok;
};

std::ostream& operator<<(std::ostream& out, const DecodeCase& c) { return out << c.name; }

class Base64Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Base64Decode, DecodesOrNamesTheFirstFault) {
  const auto& c = GetParam();
  auto result = base64_decode(c.text);
  for (Loop loop : loops()) {
    auto with = base64_detail::decode(c.text, loop);
    EXPECT_EQ(with.has_value(), result.has_value()) << loop_name(loop);
    if (with && result) {
      EXPECT_EQ(*with, *result) << loop_name(loop);
    } else if (!with && !result) {
      EXPECT_EQ(with.error().message, result.error().message) << loop_name(loop);
    }
  }
  if (c.ok) {
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, c.expected);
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

// The test vectors of RFC 4648, section 10, and bytes at both ends of the range.
TEST(Base64Encode, WritesTheStandardTextWithEveryLoop) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\0\0", 3), "AAAA"},
      {"\xff\xff\xff\xff", "/////w=="},
      {"\xfb\xff\xbf", "+/+/"},
  };
  for (Loop loop : loops()) {
    for (const auto& [bytes, text] : cases) {
      EXPECT_EQ(base64_detail::encode(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                      bytes.size(), loop),
                text)
          << loop_name(loop);
    }
  }
  EXPECT_EQ(encode("foobar"), "Zm9vYmFy");
}

class Base64Loops : public testing::TestWithParam<Loop> {};

// Lengths up to a few vector steps, so that every length of the vector part and of the scalar rest
// comes up, and a long text that the vector loop does almost alone.
TEST_P(Base64Loops, RoundTripsEveryLength) {
  std::vector<std::size_t> sizes;
  sizes.reserve(201);
  for (std::size_t size = 0; size < 200; ++size) sizes.push_back(size);
  sizes.push_back(1 << 20);
  for (std::size_t size : sizes) {
    const std::string bytes = random_bytes(size, static_cast<unsigned>(size));
    auto decoded = base64_detail::decode(encode(bytes), GetParam());
    ASSERT_TRUE(decoded) << size;
    EXPECT_EQ(*decoded, bytes) << size;
  }
}

// Every byte outside the alphabet, at each place of a vector step and in the scalar rest, is
// reported with its own value and offset, also when a second fault follows in the same step.
TEST_P(Base64Loops, NamesEveryInvalidByteWherever) {
  const std::string valid = encode(random_bytes(75, 3));  // 100 symbols, no padding
  const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int byte = 0; byte < 256; ++byte) {
    if (alphabet.find(static_cast<char>(byte)) != std::string::npos) continue;
    for (std::size_t offset : {0, 1, 15, 16, 17, 31, 32, 47, 63, 64, 90, 95}) {
      std::string text = valid;
      text[offset] = static_cast<char>(byte);
      text[offset + 2] = '!';
      auto decoded = base64_detail::decode(text, GetParam());
      ASSERT_FALSE(decoded) << byte << " at " << offset;
      EXPECT_EQ(decoded.error().message, "Invalid symbol " + std::to_string(byte) + ", offset " +
                                             std::to_string(offset) + ".");
    }
  }
}

// Each symbol at each place of a step decodes to its value; the vector loops find the value from
// the byte's high nibble, so neighbours in the alphabet that differ there are worth a check each.
TEST_P(Base64Loops, DecodesEverySymbolAtEveryPlace) {
  const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (int round = 0; round < 4; ++round) text += alphabet.substr(round) + alphabet.substr(0, round);
  auto decoded = base64_detail::decode(text, GetParam());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(encode(*decoded), text);
}

// The strict decoder accepts exactly one text per byte string, so a round trip through it shows
// that each encoder loop wrote the one right text, for every length of the vector steps and of the
// groups and padding after them.
TEST_P(Base64Loops, EncodesEveryLengthToTheOneTextThatDecodesBack) {
  std::vector<std::size_t> sizes;
  sizes.reserve(201);
  for (std::size_t size = 0; size < 200; ++size) sizes.push_back(size);
  sizes.push_back((1 << 20) + 1);
  for (std::size_t size : sizes) {
    const std::string bytes = random_bytes(size, static_cast<unsigned>(size) + 7);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::string text = base64_detail::encode(data, size, GetParam());
    ASSERT_EQ(text.size(), (size + 2) / 3 * 4) << size;
    auto decoded = base64_detail::decode(text, Loop::scalar);
    ASSERT_TRUE(decoded) << size << ": " << decoded.error().message;
    EXPECT_EQ(*decoded, bytes) << size;
  }
}

// Every value in every place of a group and of a vector step: the vector encoders pick a symbol
// by the value's range, so the ends of the ranges (25/26, 51/52, 61, 62, 63) are each met.
TEST_P(Base64Loops, EncodesEverySymbolAtEveryPlace) {
  const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t round = 0; round < alphabet.size(); ++round) {
    text += alphabet.substr(round) + alphabet.substr(0, round);
  }
  auto bytes = base64_detail::decode(text, Loop::scalar);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(base64_detail::encode(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                  bytes->size(), GetParam()),
            text);
}

INSTANTIATE_TEST_SUITE_P(Each, Base64Loops, testing::ValuesIn(loops()),
                         [](const auto& info) { return loop_name(info.param); });

}  // namespace
}  // namespace web
