// Percent-encoding, percent-decoding and the repair of ill-formed UTF-8.

#include <array>
#include <cstring>

#include "url_internal.h"

namespace web::url_detail {
namespace {

constexpr char upper_hex[] = "0123456789ABCDEF";

int hex_value(unsigned char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::size_t percent_encode_until(std::string& out, std::string_view input, EncodeSet set,
                                 Stop stop) {
  const std::uint16_t encode = bit(set);
  const std::uint16_t stops = bit(stop);
  const char* const begin = input.data();
  const char* const end = begin + input.size();
  const char* p = begin;
  for (;;) {
    const std::size_t run = run_without(byte_table, std::uint16_t(encode | stops), p, end);
    out.append(p, run);
    p += run;
    if (p == end || (byte_table[static_cast<unsigned char>(*p)] & stops)) break;
    const auto byte = static_cast<unsigned char>(*p++);
    const char escaped[3] = {'%', upper_hex[byte >> 4], upper_hex[byte & 0xf]};
    out.append(escaped, 3);
  }
  return static_cast<std::size_t>(p - begin);
}

void percent_encode_append(std::string& out, std::string_view input, EncodeSet set) {
  percent_encode_until(out, input, set, Stop::none);
}

std::size_t find_stop(std::string_view input, Stop stop) noexcept {
  return run_without(byte_table, bit(stop), input.data(), input.data() + input.size());
}

std::string percent_decode(std::string_view input) {
  std::string output;
  output.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (byte == '%' && i + 2 < input.size()) {
      const int high = hex_value(static_cast<unsigned char>(input[i + 1]));
      const int low = hex_value(static_cast<unsigned char>(input[i + 2]));
      if (high >= 0 && low >= 0) {
        output.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    output.push_back(static_cast<char>(byte));
  }
  return output;
}

namespace {

// Length of the well-formed UTF-8 sequence at input[i], or 0 when it is ill-formed there. The
// bounds are those of the Encoding Standard's UTF-8 decoder (no overlongs, no surrogates, nothing
// above U+10FFFF).
std::size_t well_formed_length(std::string_view input, std::size_t i, std::size_t& consumed) {
  const auto lead = static_cast<unsigned char>(input[i]);
  std::size_t needed = 0;
  unsigned char lower = 0x80, upper = 0xbf;
  if (lead < 0x80) {
    consumed = 1;
    return 1;
  }
  if (lead >= 0xc2 && lead <= 0xdf) {
    needed = 1;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    needed = 2;
    if (lead == 0xe0) lower = 0xa0;
    if (lead == 0xed) upper = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    needed = 3;
    if (lead == 0xf0) lower = 0x90;
    if (lead == 0xf4) upper = 0x8f;
  } else {
    consumed = 1;  // a byte that can never start a sequence
    return 0;
  }
  std::size_t j = i + 1;
  for (std::size_t seen = 0; seen < needed; ++seen, ++j) {
    if (j >= input.size()) {
      consumed = j - i;
      return 0;
    }
    const auto byte = static_cast<unsigned char>(input[j]);
    if (byte < lower || byte > upper) {
      // The offending byte is not part of the broken sequence; it is read again on its own.
      consumed = j - i;
      return 0;
    }
    lower = 0x80;
    upper = 0xbf;
  }
  consumed = needed + 1;
  return needed + 1;
}

}  // namespace

bool is_printable_ascii(std::string_view input) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  const char* p = input.data();
  const char* const end = p + input.size();
  std::uint64_t seen = 0;
  // A byte below 0x20 borrows into its top bit when 0x20 is taken from it; a byte from 0x80 up
  // has its top bit already. No early exit: nearly every input passes.
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    seen |= (word - 0x20 * ones) | word;
  }
  if ((seen & (0x80 * ones)) != 0) return false;
  for (; p != end; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte < 0x20 || byte >= 0x80) return false;
  }
  return true;
}

std::optional<std::string> repair_utf8(std::string_view input) {
  std::size_t i = 0;
  std::size_t consumed = 0;
  // Most input is ASCII; step over it eight bytes at a time.
  while (i + 8 <= input.size()) {
    std::uint64_t word;
    std::memcpy(&word, input.data() + i, 8);
    if (word & 0x8080808080808080u) break;
    i += 8;
  }
  while (i < input.size()) {
    if (static_cast<unsigned char>(input[i]) < 0x80) {
      ++i;
      continue;
    }
    if (well_formed_length(input, i, consumed) == 0) break;
    i += consumed;
  }
  if (i == input.size()) return std::nullopt;

  // Every byte from here on becomes at most the three bytes of U+FFFD.
  std::string output(i + 3 * (input.size() - i), '\0');
  std::memcpy(output.data(), input.data(), i);
  char* p = output.data() + i;
  while (i < input.size()) {
    if (well_formed_length(input, i, consumed) == 0) {
      // The replacement character's bytes, not a C string.
      std::memcpy(p, "\xEF\xBF\xBD", 3);  // NOLINT(bugprone-not-null-terminated-result)
      p += 3;
    } else {
      std::memcpy(p, input.data() + i, consumed);
      p += consumed;
    }
    i += consumed;
  }
  output.resize(static_cast<std::size_t>(p - output.data()));
  return output;
}

}  // namespace web::url_detail
