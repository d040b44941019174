// The lenient ToASCII of the domains that most non-ASCII hosts are: labels of lower-case letters
// of a few scripts, Arabic letters and ASCII. For those, UTS #46 processing maps nothing,
// normalises nothing and finds no error that the URL Standard does not ignore but the Bidi rule's,
// which is checked here, so a label's result is its ASCII lower-cased or its Punycode behind
// "xn--", which is what ICU gives for the whole domain at a fraction of the cost. Any other domain
// goes to ICU whole: mapping can make or remove dots, other scripts and marks have other Bidi
// classes, and "xn--" labels must be decoded and checked.

#include <array>
#include <cstring>

#include "url_internal.h"

namespace web::url_detail {
namespace {

// Code points that UTS #46 keeps as they are (valid, or a deviation kept by nontransitional
// processing), that nothing before them can compose with and that compose with nothing before
// them, that are strong left-to-right and not combining marks: lower-case Latin-1, Greek and
// Cyrillic letters, kana, CJK ideographs and Hangul syllables. A label of these and ASCII is its
// own mapping and normalisation and passes every check; the unit tests hold each one against ICU.
// The Arabic letters are the same but right-to-left (Bidi class AL).
bool is_arabic_letter(char32_t c) noexcept {
  return (c >= 0x621 && c <= 0x63a) || (c >= 0x641 && c <= 0x64a);
}

bool keeps_as_it_is(char32_t c) noexcept {
  if (c < 0x100) return c >= 0xdf && c != 0xf7;
  if (c < 0x500) return (c >= 0x3ac && c <= 0x3ce) || (c >= 0x430 && c <= 0x45f);
  if (c < 0x3041) return is_arabic_letter(c);
  if (c <= 0x30fe) return c <= 0x3096 || c == 0x309d || c == 0x309e || (c >= 0x30a1 && c != 0x30fb);
  if (c < 0x3400) return false;
  if (c <= 0x9fff) return c <= 0x4dbf || c >= 0x4e00;
  return c >= 0xac00 && c <= 0xd7a3;
}

// Longer labels go to ICU; with these the Punycode deltas stay far below 2^31.
constexpr std::size_t max_label = 256;

// The next code point of well-formed UTF-8 at text[i], moving i past it; 0 for a sequence that
// is not well-formed (the domain then goes to ICU, which sees it as the full parser does).
char32_t next_code_point(std::string_view text, std::size_t& i) noexcept {
  const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  char32_t c = lead & (0x7f >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3f);
  }
  // Overlong forms and surrogates; a lead byte above 0xf4 is past U+10FFFF.
  if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10ffff)) ||
      (c >= 0xd800 && c <= 0xdfff))
    return 0;
  i += length;
  return c;
}

// RFC 3492, section 6.
constexpr std::uint32_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;

std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) noexcept {
  delta = first ? delta / damp : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((base - tmin) * tmax) / 2) {
    delta /= base - tmin;
    k += base;
  }
  return k + (base - tmin + 1) * delta / (delta + skew);
}

char digit(std::uint32_t d) noexcept {
  return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

// Writes "xn--" and the Punycode of a label that holds at least one non-ASCII code point at out,
// which has room for 5 bytes, one for each ASCII code point and 7 for each other one (a delta below
// 2^31 takes at most 7 digits); returns the end.
char* write_punycode(char* out, const char32_t* label, std::size_t length) {
  std::memcpy(out, "xn--", 4);
  out += 4;
  std::uint32_t handled = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (label[i] < 0x80) {
      *out++ = static_cast<char>(label[i]);
      ++handled;
    }
  }
  const std::uint32_t basic = handled;
  if (basic > 0) *out++ = '-';
  std::uint32_t n = 0x80, delta = 0, bias = 72;
  while (handled < length) {
    char32_t m = 0x10ffff;
    for (std::size_t i = 0; i < length; ++i)
      if (label[i] >= n && label[i] < m) m = label[i];
    delta += (m - n) * (handled + 1);
    n = m;
    for (std::size_t i = 0; i < length; ++i) {
      if (label[i] < n) ++delta;
      if (label[i] != n) continue;
      std::uint32_t q = delta;
      for (std::uint32_t k = base;; k += base) {
        const std::uint32_t t = k <= bias ? tmin : k >= bias + tmax ? tmax : k - bias;
        if (q < t) break;
        *out++ = digit(t + (q - t) % (base - t));
        q = (q - t) / (base - t);
      }
      *out++ = digit(q);
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

bool starts_with_ace_prefix(std::string_view label) noexcept {
  return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// What the Bidi rule (RFC 5893, section 2) needs to know of a label of these code points: the
// Bidi classes of its first and last, and which strong classes it holds. Their classes are L (the
// letters above but the Arabic ones, ASCII letters), AL (Arabic letters), EN (ASCII digits), ES
// ('-'); any other ASCII is "other", for which the rule is left to ICU.
enum BidiClass : std::uint8_t {
  bidi_l = 1,
  bidi_al = 2,
  bidi_en = 4,
  bidi_es = 8,
  bidi_other = 16
};

BidiClass bidi_class(char32_t c) noexcept {
  if (c >= 0x80) return is_arabic_letter(c) ? bidi_al : bidi_l;
  if (c >= 'a' && c <= 'z') return bidi_l;
  if (c >= '0' && c <= '9') return bidi_en;
  return c == '-' ? bidi_es : bidi_other;
}

// Whether a non-empty label of those classes passes the Bidi rule in a Bidi domain name: an LTR
// label starts with L, holds no AL and ends with L or EN; an RTL label starts with AL, holds no L
// and ends with AL or EN (there are no marks to skip at the end, nor AN).
bool passes_bidi_rule(BidiClass first, BidiClass last, unsigned held) noexcept {
  if (first == bidi_l) return !(held & bidi_al) && (last == bidi_l || last == bidi_en);
  if (first == bidi_al) return !(held & bidi_l) && (last == bidi_al || last == bidi_en);
  return false;
}

}  // namespace

std::optional<std::string> common_domain_to_ascii(std::string_view domain) {
  std::array<char32_t, max_label> label;
  bool taken = true;
  // A domain with a right-to-left label is a Bidi domain name, in which every label must pass
  // the Bidi rule; an empty label or other ASCII in one is left to ICU.
  bool bidi_domain = false, bidi_rule_kept = true;
  std::string out;
  // A label of n bytes becomes at most 5 + 9 n / 2 bytes, as a non-ASCII code point takes two
  // bytes or more: with its dot, at most 5 times what it takes with its dot in the domain.
  out.resize_and_overwrite(5 * domain.size() + 8, [&](char* const begin, std::size_t) {
    char* q = begin;
    std::size_t start = 0;
    while (true) {
      std::size_t end = domain.find('.', start);
      if (end == std::string_view::npos) end = domain.size();
      const std::string_view text = domain.substr(start, end - start);
      std::size_t length = 0;
      bool ascii = true;
      taken = !starts_with_ace_prefix(text);
      for (std::size_t i = 0; taken && i < text.size();) {
        if (length == max_label) {
          taken = false;
        } else if (static_cast<unsigned char>(text[i]) < 0x80) {
          label[length++] = static_cast<unsigned char>(ascii_lower(text[i++]));
        } else {
          const char32_t c = next_code_point(text, i);
          taken = keeps_as_it_is(c);
          label[length++] = c;
          ascii = false;
        }
      }
      if (!taken) return std::size_t{0};
      unsigned held = 0;
      for (std::size_t i = 0; i < length; ++i) held |= bidi_class(label[i]);
      bidi_domain = bidi_domain || (held & bidi_al);
      bidi_rule_kept = bidi_rule_kept && length > 0 && !(held & bidi_other) &&
                       passes_bidi_rule(bidi_class(label[0]), bidi_class(label[length - 1]), held);
      if (ascii) {
        for (std::size_t i = 0; i < length; ++i) *q++ = static_cast<char>(label[i]);
      } else {
        q = write_punycode(q, label.data(), length);
      }
      if (end == domain.size()) return static_cast<std::size_t>(q - begin);
      *q++ = '.';
      start = end + 1;
    }
  });
  if (!taken || (bidi_domain && !bidi_rule_kept)) return std::nullopt;
  return out;
}

}  // namespace web::url_detail
