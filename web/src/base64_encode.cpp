#include <cstring>

#include "base64_internal.h"
#include "web/base64.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TORVALE_BASE64_X86 1
#endif

namespace web {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes the four symbols of one full group of three bytes with a single store.
inline void encode_group(const std::uint8_t* in, char* out) {
  const std::uint32_t v = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
  const char symbols[4] = {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63],
                           alphabet[v & 63]};
  std::memcpy(out, symbols, 4);
}

#ifdef TORVALE_BASE64_X86

// The vector loops take three bytes to four 6-bit values per 32-bit lane, then turn each value
// into its symbol by adding an offset picked by the value's range:
//   slot 0: 26..51 ("a".."z"); slots 1..10: 52..61 (digits); slot 11: 62 ("+"); slot 12: 63 ("/");
//   slot 13: 0..25 ("A".."Z"). A saturating subtraction of 51 gives slots 0..12, and the values
//   below 26 are moved to slot 13.
#define TORVALE_BASE64_SYMBOL_OFFSETS 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0
// Each lane gets bytes b1 b0 b2 b1 of its group, so that its low 16 bits hold b0 b1 and its high
// 16 bits b1 b2 in reading order: each half then holds two of the four values.
#define TORVALE_BASE64_SPREAD 1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10

__attribute__((target("ssse3"), always_inline)) inline __m128i symbols_of(__m128i in) {
  const __m128i spread = _mm_shuffle_epi8(in, _mm_setr_epi8(TORVALE_BASE64_SPREAD));
  // The first value (bits 15..10 of the low half) and the third (bits 11..6 of the high half)
  // move down to the low byte of their halves; the second (bits 9..4) and the fourth (bits 5..0)
  // move up to the high byte.
  const __m128i down = _mm_mulhi_epu16(_mm_and_si128(spread, _mm_set1_epi32(0x0FC0FC00)),
                                       _mm_set1_epi32(0x04000040));
  const __m128i up = _mm_mullo_epi16(_mm_and_si128(spread, _mm_set1_epi32(0x003F03F0)),
                                     _mm_set1_epi32(0x01000010));
  const __m128i values = _mm_or_si128(down, up);
  const __m128i upper_case = _mm_cmpgt_epi8(_mm_set1_epi8(26), values);
  const __m128i slot = _mm_or_si128(_mm_subs_epu8(values, _mm_set1_epi8(51)),
                                    _mm_and_si128(upper_case, _mm_set1_epi8(13)));
  return _mm_add_epi8(values, _mm_shuffle_epi8(_mm_setr_epi8(TORVALE_BASE64_SYMBOL_OFFSETS), slot));
}

// 12 bytes to 16 symbols per step; each step reads 16 bytes. Returns where it stopped. Inlined
// into the AVX2 loop as well, where it is compiled to the same instruction encoding as the rest:
// a call from there to code of the older encoding would pay for the switch between the two.
__attribute__((target("ssse3"), always_inline)) inline std::size_t encode_steps_128(
    const std::uint8_t* in, std::size_t begin, std::size_t size, char*& out) {
  std::size_t i = begin;
  for (; i + 16 <= size; i += 12) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), symbols_of(bytes));
    out += 16;
  }
  return i;
}

__attribute__((target("ssse3"))) std::size_t encode_ssse3(const std::uint8_t* in, std::size_t size,
                                                          char*& out) {
  return encode_steps_128(in, 0, size, out);
}

// The same in both halves of a 256-bit register: 24 bytes to 32 symbols per step, and a step of
// the narrow loop where that still fits.
__attribute__((target("avx2"))) std::size_t encode_avx2(const std::uint8_t* in, std::size_t size,
                                                        char*& out) {
  const __m256i spread_order = _mm256_setr_epi8(TORVALE_BASE64_SPREAD, TORVALE_BASE64_SPREAD);
  const __m256i high_mask = _mm256_set1_epi32(0x0FC0FC00);
  const __m256i high_shift = _mm256_set1_epi32(0x04000040);
  const __m256i low_mask = _mm256_set1_epi32(0x003F03F0);
  const __m256i low_shift = _mm256_set1_epi32(0x01000010);
  const __m256i upper_bound = _mm256_set1_epi8(26);
  const __m256i last_letter = _mm256_set1_epi8(51);
  const __m256i upper_slot = _mm256_set1_epi8(13);
  const __m256i offsets =
      _mm256_setr_epi8(TORVALE_BASE64_SYMBOL_OFFSETS, TORVALE_BASE64_SYMBOL_OFFSETS);
  std::size_t i = 0;
  // The upper half reads 16 bytes from 12 bytes in.
  for (; i + 28 <= size; i += 24) {
    const __m256i bytes = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 12)), 1);
    const __m256i spread = _mm256_shuffle_epi8(bytes, spread_order);
    const __m256i values =
        _mm256_or_si256(_mm256_mulhi_epu16(_mm256_and_si256(spread, high_mask), high_shift),
                        _mm256_mullo_epi16(_mm256_and_si256(spread, low_mask), low_shift));
    const __m256i slot =
        _mm256_or_si256(_mm256_subs_epu8(values, last_letter),
                        _mm256_and_si256(_mm256_cmpgt_epi8(upper_bound, values), upper_slot));
    const __m256i symbols = _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, slot));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), symbols);
    out += 32;
  }
  return encode_steps_128(in, i, size, out);
}

#undef TORVALE_BASE64_SYMBOL_OFFSETS
#undef TORVALE_BASE64_SPREAD

#endif

// Encodes as many full groups as the chosen loop takes and returns where it stopped.
std::size_t encode_wide(base64_detail::Loop loop, const std::uint8_t* in, std::size_t size,
                        char*& out) {
  switch (loop) {
#ifdef TORVALE_BASE64_X86
    case base64_detail::Loop::avx2:
      return encode_avx2(in, size, out);
    case base64_detail::Loop::ssse3:
      return encode_ssse3(in, size, out);
#endif
    default:
      return 0;
  }
}

}  // namespace

namespace base64_detail {

std::string encode(const std::uint8_t* data, std::size_t size, Loop loop) {
  const std::size_t length = (size + 2) / 3 * 4;
  std::string text;
  // Exactly the text's length, every byte written once, none filled first. (The second argument
  // is not used: libstdc++ 12 passes the capacity there, which may be more.)
  text.resize_and_overwrite(length, [&](char* buffer, std::size_t) {
    char* out = buffer;
    std::size_t i = encode_wide(loop, data, size, out);
    for (; i + 3 <= size; i += 3, out += 4) encode_group(data + i, out);
    if (size - i == 1) {
      const std::uint32_t v = data[i];
      out[0] = alphabet[v >> 2];
      out[1] = alphabet[(v & 3) << 4];
      out[2] = '=';
      out[3] = '=';
    } else if (size - i == 2) {
      const std::uint32_t v = std::uint32_t{data[i]} << 8 | data[i + 1];
      out[0] = alphabet[v >> 10];
      out[1] = alphabet[(v >> 4) & 63];
      out[2] = alphabet[(v & 15) << 2];
      out[3] = '=';
    }
    return length;
  });
  return text;
}

}  // namespace base64_detail

std::string base64_encode(const std::uint8_t* data, std::size_t size) {
  return base64_detail::encode(data, size, base64_detail::widest_loop());
}

}  // namespace web
