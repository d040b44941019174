#include "web/base64.h"

#include <array>
#include <optional>

#include "base64_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TORVALE_BASE64_X86 1
#endif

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

// The wide decoders store a whole register where only three quarters of it are decoded bytes, so
// the output buffer has this much room beyond the decoded size.
constexpr std::size_t kStoreSlack = 32;

Error invalid_symbol(unsigned char byte, std::size_t offset) {
  return Error{"Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) +
               "."};
}

// Decodes the full groups in [begin, end) one at a time; on a byte outside the alphabet, gives the
// first one's error.
std::optional<Error> decode_groups_scalar(const unsigned char* s, std::size_t begin,
                                          std::size_t end, std::uint8_t*& o) {
  for (std::size_t i = begin; i < end; i += 4) {
    const std::uint32_t a = table[s[i]], b = table[s[i + 1]], c = table[s[i + 2]],
                        d = table[s[i + 3]];
    if ((a | b | c | d) & 0xC0) {  // only the invalid marker has these bits
      for (std::size_t j = i; j < i + 4; ++j) {
        if (table[s[j]] == invalid) return invalid_symbol(s[j], j);
      }
    }
    const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
    o[0] = static_cast<std::uint8_t>(v >> 16);
    o[1] = static_cast<std::uint8_t>(v >> 8);
    o[2] = static_cast<std::uint8_t>(v);
    o += 3;
  }
  return std::nullopt;
}

#ifdef TORVALE_BASE64_X86

// The vector decoders classify each byte by its two nibbles. A byte is outside the alphabet when
// the class bits of its low nibble and of its high nibble share a bit:
//   0x01 high nibble 2 ("+", "/"): only low nibbles B and F are symbols;
//   0x02 high nibble 3 (digits): only 0 to 9;
//   0x04 high nibbles 4 and 6 (letters from A, a): all but 0;
//   0x08 high nibbles 5 and 7 (letters to Z, z): 0 to A;
//   0x10 every other high nibble (8 to F as well, so no byte above 0x7F passes).
// A symbol's value is the byte plus an offset chosen by its high nibble, where "/" (high nibble 2
// like "+") is moved to slot 1 of the offset table.
#define TORVALE_BASE64_LOW_CLASSES \
  0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A
#define TORVALE_BASE64_HIGH_CLASSES \
  0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10
#define TORVALE_BASE64_OFFSETS 0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0

// 32 characters to 24 bytes per step; stops before the first step that holds a byte outside the
// alphabet and returns where it stopped.
__attribute__((target("avx2"))) std::size_t decode_avx2(const unsigned char* s, std::size_t end,
                                                        std::uint8_t*& o) {
  const __m256i low_classes =
      _mm256_setr_epi8(TORVALE_BASE64_LOW_CLASSES, TORVALE_BASE64_LOW_CLASSES);
  const __m256i high_classes =
      _mm256_setr_epi8(TORVALE_BASE64_HIGH_CLASSES, TORVALE_BASE64_HIGH_CLASSES);
  const __m256i offsets = _mm256_setr_epi8(TORVALE_BASE64_OFFSETS, TORVALE_BASE64_OFFSETS);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i slash = _mm256_set1_epi8('/');
  // Pairs of 6-bit values into 12 bits, then pairs of those into 24 bits per 32-bit lane.
  const __m256i merge_pairs = _mm256_set1_epi32(0x01400140);
  const __m256i merge_quads = _mm256_set1_epi32(0x00011000);
  // The three bytes of each lane in text order, packed to the low 12 bytes of each 128-bit half.
  const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2,
                                        1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i join_halves = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  std::size_t i = 0;
  for (; i + 32 <= end; i += 32) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(in, 4), nibble);
    const __m256i low = _mm256_and_si256(in, nibble);
    const __m256i bad = _mm256_and_si256(_mm256_shuffle_epi8(low_classes, low),
                                         _mm256_shuffle_epi8(high_classes, high));
    if (!_mm256_testz_si256(bad, bad)) break;
    const __m256i slot = _mm256_add_epi8(high, _mm256_cmpeq_epi8(in, slash));
    const __m256i values = _mm256_add_epi8(in, _mm256_shuffle_epi8(offsets, slot));
    const __m256i merged =
        _mm256_madd_epi16(_mm256_maddubs_epi16(values, merge_pairs), merge_quads);
    const __m256i packed =
        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(merged, pack), join_halves);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), packed);
    o += 24;
  }
  return i;
}

// The same with 16 characters to 12 bytes per step, for processors without AVX2.
__attribute__((target("ssse3"))) std::size_t decode_ssse3(const unsigned char* s, std::size_t end,
                                                          std::uint8_t*& o) {
  const __m128i low_classes = _mm_setr_epi8(TORVALE_BASE64_LOW_CLASSES);
  const __m128i high_classes = _mm_setr_epi8(TORVALE_BASE64_HIGH_CLASSES);
  const __m128i offsets = _mm_setr_epi8(TORVALE_BASE64_OFFSETS);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i merge_pairs = _mm_set1_epi32(0x01400140);
  const __m128i merge_quads = _mm_set1_epi32(0x00011000);
  const __m128i pack = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  std::size_t i = 0;
  for (; i + 16 <= end; i += 16) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i high = _mm_and_si128(_mm_srli_epi32(in, 4), nibble);
    const __m128i low = _mm_and_si128(in, nibble);
    const __m128i bad =
        _mm_and_si128(_mm_shuffle_epi8(low_classes, low), _mm_shuffle_epi8(high_classes, high));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128())) != 0xFFFF) break;
    const __m128i slot = _mm_add_epi8(high, _mm_cmpeq_epi8(in, slash));
    const __m128i values = _mm_add_epi8(in, _mm_shuffle_epi8(offsets, slot));
    const __m128i merged = _mm_madd_epi16(_mm_maddubs_epi16(values, merge_pairs), merge_quads);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(merged, pack));
    o += 12;
  }
  return i;
}

#undef TORVALE_BASE64_LOW_CLASSES
#undef TORVALE_BASE64_HIGH_CLASSES
#undef TORVALE_BASE64_OFFSETS

#endif

// Decodes as many full groups of [0, end) as the chosen decoder takes; the scalar loop does the
// rest and names the fault if there is one.
std::size_t decode_wide(base64_detail::Loop decoder, const unsigned char* s, std::size_t end,
                        std::uint8_t*& o) {
  switch (decoder) {
#ifdef TORVALE_BASE64_X86
    case base64_detail::Loop::avx2:
      return decode_avx2(s, end, o);
    case base64_detail::Loop::ssse3:
      return decode_ssse3(s, end, o);
#endif
    default:
      return 0;
  }
}

}  // namespace

namespace base64_detail {

bool supported(Loop loop) noexcept {
  switch (loop) {
    case Loop::scalar:
      return true;
#ifdef TORVALE_BASE64_X86
    case Loop::ssse3:
      return __builtin_cpu_supports("ssse3");
    case Loop::avx2:
      return __builtin_cpu_supports("avx2");
#endif
    default:
      return false;
  }
}

std::expected<std::string, Error> decode(std::string_view text, Loop decoder) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (n == 0) return std::string();

  // A lone byte after the full groups is judged first, as the error order requires.
  if (n % 4 == 1 && s[n - 1] != '=' && table[s[n - 1]] == invalid) {
    return std::unexpected(invalid_symbol(s[n - 1], n - 1));
  }
  const std::size_t last = n % 4 == 0 ? n - 4 : n - n % 4;

  std::optional<Error> error;
  std::string out;
  // Every byte of the buffer is written before it is read, so it is not filled first.
  out.resize_and_overwrite(last / 4 * 3 + 3 + kStoreSlack, [&](char* buffer, std::size_t) {
    auto* const start = reinterpret_cast<std::uint8_t*>(buffer);
    std::uint8_t* o = start;
    const std::size_t wide = decode_wide(decoder, s, last, o);
    error = decode_groups_scalar(s, wide, last, o);
    if (error) return std::size_t{0};

    // The last group: up to four bytes, padding only in its third and fourth place, at its end.
    std::uint32_t values[4] = {};
    std::size_t symbols = 0, padding = 0, first_pad = 0;
    for (std::size_t j = last; j < n; ++j) {
      const std::size_t place = j - last;
      if (s[j] == '=') {
        if (place < 2) {
          error = invalid_symbol('=', j);
          return std::size_t{0};
        }
        if (padding++ == 0) first_pad = j;
      } else if (padding > 0) {
        error = invalid_symbol('=', first_pad);
        return std::size_t{0};
      } else if (table[s[j]] == invalid) {
        error = invalid_symbol(s[j], j);
        return std::size_t{0};
      } else {
        values[symbols++] = table[s[j]];
      }
    }
    if (symbols == 1) {
      error = Error{"Invalid input length: " + std::to_string(last + 1)};
    } else if (symbols + padding != 4) {
      error = Error{"Invalid padding"};
    } else if (symbols == 2 && (values[1] & 0x0F)) {
      error = Error{"Invalid last symbol " + std::to_string(s[last + 1]) + ", offset " +
                    std::to_string(last + 1) + "."};
    } else if (symbols == 3 && (values[2] & 0x03)) {
      error = Error{"Invalid last symbol " + std::to_string(s[last + 2]) + ", offset " +
                    std::to_string(last + 2) + "."};
    }
    if (error) return std::size_t{0};
    const std::uint32_t v = values[0] << 18 | values[1] << 12 | values[2] << 6 | values[3];
    o[0] = static_cast<std::uint8_t>(v >> 16);
    o[1] = static_cast<std::uint8_t>(v >> 8);
    o[2] = static_cast<std::uint8_t>(v);
    return static_cast<std::size_t>(o - start) + symbols - 1;
  });
  if (error) return std::unexpected(std::move(*error));
  return out;
}

Loop widest_loop() noexcept {
  // Chosen on every call: the processor's features are known by then and reading them is cheap.
  for (Loop loop : {Loop::avx2, Loop::ssse3}) {
    if (supported(loop)) return loop;
  }
  return Loop::scalar;
}

}  // namespace base64_detail

std::expected<std::string, Error> base64_decode(std::string_view text) {
  return base64_detail::decode(text, base64_detail::widest_loop());
}

}  // namespace web
