#include "web/base64.h"

#include <array>

namespace web {
namespace {

constexpr std::uint8_t invalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = invalid;
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr auto table = make_table();

Error invalid_symbol(unsigned char byte, std::size_t offset) {
  return Error{"Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) +
               "."};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Error> base64_decode(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (n == 0) return std::vector<std::uint8_t>{};

  // A lone byte after the full groups is judged first, as the error order requires.
  if (n % 4 == 1 && s[n - 1] != '=' && table[s[n - 1]] == invalid) {
    return std::unexpected(invalid_symbol(s[n - 1], n - 1));
  }
  const std::size_t last = n % 4 == 0 ? n - 4 : n - n % 4;

  std::vector<std::uint8_t> out;
  out.resize(last / 4 * 3 + 3);
  std::uint8_t* o = out.data();
  for (std::size_t i = 0; i < last; i += 4) {
    const std::uint32_t a = table[s[i]], b = table[s[i + 1]], c = table[s[i + 2]],
                        d = table[s[i + 3]];
    if ((a | b | c | d) & 0xC0) {  // only the invalid marker has these bits
      for (std::size_t j = i; j < i + 4; ++j) {
        if (table[s[j]] == invalid) return std::unexpected(invalid_symbol(s[j], j));
      }
    }
    const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
    o[0] = static_cast<std::uint8_t>(v >> 16);
    o[1] = static_cast<std::uint8_t>(v >> 8);
    o[2] = static_cast<std::uint8_t>(v);
    o += 3;
  }

  // The last group: up to four bytes, padding only in its third and fourth place, at its end.
  std::uint32_t values[4] = {};
  std::size_t symbols = 0, padding = 0, first_pad = 0;
  for (std::size_t j = last; j < n; ++j) {
    const std::size_t place = j - last;
    if (s[j] == '=') {
      if (place < 2) return std::unexpected(invalid_symbol('=', j));
      if (padding++ == 0) first_pad = j;
    } else if (padding > 0) {
      return std::unexpected(invalid_symbol('=', first_pad));
    } else if (table[s[j]] == invalid) {
      return std::unexpected(invalid_symbol(s[j], j));
    } else {
      values[symbols++] = table[s[j]];
    }
  }
  if (symbols == 1) return std::unexpected(Error{"Invalid input length: " + std::to_string(last + 1)});
  if (symbols + padding != 4) return std::unexpected(Error{"Invalid padding"});
  const std::uint32_t v = values[0] << 18 | values[1] << 12 | values[2] << 6 | values[3];
  if (symbols == 2 && (values[1] & 0x0F)) {
    return std::unexpected(Error{"Invalid last symbol " + std::to_string(s[last + 1]) +
                                 ", offset " + std::to_string(last + 1) + "."});
  }
  if (symbols == 3 && (values[2] & 0x03)) {
    return std::unexpected(Error{"Invalid last symbol " + std::to_string(s[last + 2]) +
                                 ", offset " + std::to_string(last + 2) + "."});
  }
  o[0] = static_cast<std::uint8_t>(v >> 16);
  if (symbols >= 3) o[1] = static_cast<std::uint8_t>(v >> 8);
  if (symbols == 4) o[2] = static_cast<std::uint8_t>(v);
  out.resize(static_cast<std::size_t>(o - out.data()) + symbols - 1);
  return out;
}

std::string base64_encode(const std::uint8_t* data, std::size_t size) {
  constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  if (size - i == 1) {
    const std::uint32_t v = data[i] << 16;
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += "==";
  } else if (size - i == 2) {
    const std::uint32_t v = data[i] << 16 | data[i + 1] << 8;
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace web
