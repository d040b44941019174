#include <gtest/gtest.h>

#include <random>

#include "base64_internal.h"
#include "web/base64.h"

namespace web {
namespace {

using base64_detail::Decoder;

// Every inner loop that this processor can run; each must give the same bytes and the same errors.
std::vector<Decoder> decoders() {
  std::vector<Decoder> found;
  for (Decoder decoder : {Decoder::scalar, Decoder::ssse3, Decoder::avx2}) {
    if (base64_detail::supported(decoder)) found.push_back(decoder);
  }
  return found;
}

std::string decoder_name(Decoder decoder) {
  switch (decoder) {
    case Decoder::scalar:
      return "scalar";
    case Decoder::ssse3:
      return "ssse3";
    case Decoder::avx2:
      return "avx2";
  }
  return "unknown";
}

}  // namespace

// The test list names a decoder's loop, not its byte.
namespace base64_detail {
static void PrintTo(Decoder decoder, std::ostream* out) { *out << decoder_name(decoder); }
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
  for (Decoder decoder : decoders()) {
    auto with = base64_detail::decode(c.text, decoder);
    EXPECT_EQ(with.has_value(), result.has_value()) << decoder_name(decoder);
    if (with && result) {
      EXPECT_EQ(*with, *result) << decoder_name(decoder);
    } else if (!with && !result) {
      EXPECT_EQ(with.error().message, result.error().message) << decoder_name(decoder);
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

class Base64Loops : public testing::TestWithParam<Decoder> {};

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

INSTANTIATE_TEST_SUITE_P(Each, Base64Loops, testing::ValuesIn(decoders()),
                         [](const auto& info) { return decoder_name(info.param); });

}  // namespace
}  // namespace web
