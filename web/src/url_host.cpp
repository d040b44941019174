// The host parser: domains (through UTS #46 processing), IPv4 and IPv6 addresses, opaque hosts.

#include <unicode/uidna.h>

#include <array>
#include <charconv>
#include <mutex>

#include "url_internal.h"

namespace web {
namespace url_detail {

// --- Domains ----------------------------------------------------------------------------------

namespace {

// UTS #46 processing with the options of the URL Standard. ICU's UIDNA objects are immutable
// once opened and may be shared between threads.
const UIDNA* uts46(bool be_strict) {
  // Both objects are opened together under one call_once, so concurrent first calls open each only
  // once; they differ only in STD3 rules, and a pointer left null makes unicode_to_ascii fail.
  static const UIDNA* lenient = nullptr;
  static const UIDNA* strict = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    const std::uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                  UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE;
    UErrorCode status = U_ZERO_ERROR;
    lenient = uidna_openUTS46(options, &status);
    // ICU calls do nothing when handed a failure code, so the status is reset before the second
    // open.
    status = U_ZERO_ERROR;
    strict = uidna_openUTS46(options | UIDNA_USE_STD3_RULES, &status);
  });
  return be_strict ? strict : lenient;
}

}  // namespace

// Unicode ToASCII. ICU always applies the hyphen and DNS length rules, so when be_strict is
// false (CheckHyphens and VerifyDnsLength off) those errors are not failures.
std::optional<std::string> unicode_to_ascii(std::string_view domain, bool be_strict) {
  const UIDNA* idna = uts46(be_strict);
  if (!idna) return std::nullopt;
  // A first guess of twice the input plus 16 bytes, e.g. 36 bytes for a 10-byte domain; most
  // results fit and need one ICU call.
  std::string output(domain.size() * 2 + 16, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length =
      uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                             output.data(), static_cast<int32_t>(output.size()), &info, &status);
  // On overflow ICU still returns the full length it needs, so the buffer is resized to exactly
  // that and the call repeated with info and status reset.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    output.resize(static_cast<std::size_t>(length));
    info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                               output.data(), static_cast<int32_t>(output.size()), &info, &status);
  }
  // Hard ICU failures fail in both modes; after this only the per-label error bits in info decide.
  if (U_FAILURE(status)) return std::nullopt;
  std::uint32_t errors = info.errors;
  // Bidi, ContextJ and disallowed code point errors stay failures even when lenient; only the
  // length and hyphen bits are masked off.
  if (!be_strict) {
    errors &= ~std::uint32_t(UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                             UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                             UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4);
  }
  if (errors != 0) return std::nullopt;
  // length counts output bytes only, so this trims the spare room of the guessed buffer.
  output.resize(static_cast<std::size_t>(length));
  return output;
}

namespace {

// --- IPv4 -------------------------------------------------------------------------------------

// The IPv4 number parser. Values that do not fit in 64 bits are reported as too large, which
// every caller treats as failure.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  // Prefixes choose the radix: "0x1F" is hex 31, "010" is octal 8, a lone "0" stays decimal, and
  // "08" fails because 8 is not an octal digit.
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // A bare "0x" (or "0X") is read as zero.
  if (input.empty()) return 0;
  std::uint64_t value = 0;
  // Once value reaches 2^40 it stops growing, so it cannot overflow, and any such value is above
  // every limit that parse_ipv4 allows.
  constexpr std::uint64_t too_large = std::uint64_t(1) << 40;  // beyond any IPv4 part
  for (char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    int digit;
    if (is_ascii_digit(c)) {
      digit = c - '0';
    } else if (radix == 16 && is_ascii_hex_digit(c)) {
      // OR-ing 0x20 lower-cases a hex letter: 'B' becomes 'b', giving 11.
      digit = (c | 0x20) - 'a' + 10;
    } else {
      return std::nullopt;
    }
    if (digit >= radix) return std::nullopt;
    if (value < too_large) value = value * radix + digit;
  }
  return value;
}

// Looks only at the last label after dropping one trailing dot: "a.b.123." and "a.0x1f" end in a
// number, "example.com" and "a.1z" do not.
bool ends_in_a_number(std::string_view input) {
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  const auto dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_ascii_digit(static_cast<unsigned char>(c));
  if (all_digits) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  // "1.2.3.4." still has four parts, but "1.2.3.4.." keeps an empty last part, which
  // parse_ipv4_number rejects.
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);  // one empty last part
  std::size_t start = 0;
  while (true) {
    const auto dot = input.find('.', start);
    const auto part = input.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // Checked before parsing, so a fifth part fails even when it would parse.
    if (count == 4) return std::nullopt;  // too many parts
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i)
    if (numbers[i] > 255) return std::nullopt;
  const std::uint64_t limit = std::uint64_t(1) << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return std::nullopt;
  std::uint64_t ipv4 = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t address) {
  char text[16];  // "255.255.255.255"
  char* p = text;
  // Bytes come out most significant first, with a dot after each but the last.
  for (int shift = 24; shift >= 0; shift -= 8) {
    p = std::to_chars(p, text + sizeof text, (address >> shift) & 0xff).ptr;
    if (shift) *p++ = '.';
  }
  return std::string(text, p);
}

// --- IPv6 -------------------------------------------------------------------------------------

// The value of each hex digit, -1 for any other byte.
constexpr std::array<std::int8_t, 256> hex_value = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<std::int8_t>(i);
  for (int i = 0; i < 6; ++i) {
    table['a' + i] = static_cast<std::int8_t>(10 + i);
    table['A' + i] = static_cast<std::int8_t>(10 + i);
  }
  return table;
}();

}  // namespace

std::optional<Ipv6> parse_ipv6(std::string_view input) {
  Ipv6 address{};
  int piece_index = 0;
  // The piece index where "::" stands, or -1; only one is allowed.
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = input.size();
  // Past the end at() gives -1, which every test below treats as end of input.
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };

  // "::1" consumes both colons and sets compress to piece 1; a single leading colon fails.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // At most four hex digits a piece; the p < n test keeps -1 from indexing hex_value.
    for (int digit; length < 4 && p < n && (digit = hex_value[at(p)]) >= 0; ++p, ++length)
      value = value * 16 + static_cast<unsigned>(digit);
    // A dot means the digits just read begin an embedded IPv4 address, so p rewinds to reparse
    // them as decimal.
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= length;
      // The IPv4 part needs the last two pieces, so it cannot start past piece 6.
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<unsigned char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_ascii_digit(static_cast<unsigned char>(at(p)))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    // A colon must be followed by more input: "1:" fails, while "1::" reaches the compress branch
    // next round.
    if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // Pieces after "::" move to the end: "1::2" parses as 1,2 with compress 1, and one swap of
  // pieces 7 and 1 gives 1,0,0,0,0,0,0,2.
  if (compress != -1) {
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

namespace {

// The first piece of the longest run of two or more zero pieces, or -1.
int compressed_piece_index(const Ipv6& address) {
  // longest_size starts at 1, so a single zero piece is never compressed, and the strict
  // comparison keeps the first of equal runs.
  int longest_index = -1, longest_size = 1;
  int found_index = -1, found_size = 0;
  for (int i = 0; i < 8; ++i) {
    if (address[i] != 0) {
      if (found_size > longest_size) {
        longest_index = found_index;
        longest_size = found_size;
      }
      found_index = -1;
      found_size = 0;
    } else {
      if (found_index == -1) found_index = i;
      ++found_size;
    }
  }
  // A run that reaches the last piece is only compared here, after the loop: 1,0,0,2,0,0,0,3 gives
  // 4.
  return found_size > longest_size ? found_index : longest_index;
}

}  // namespace

char* serialize_ipv6(const Ipv6& address, char* text) {
  char* p = text;
  *p++ = '[';
  const int compress = compressed_piece_index(address);
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    // The previous piece already wrote its colon, so one more makes "::"; at piece 0 both are
    // written. All zeros gives "[::]" and 1 then seven zeros gives "[1::]".
    if (compress == i) {
      *p++ = ':';
      if (i == 0) *p++ = ':';
      ignore0 = true;
      continue;
    }
    const unsigned piece = address[i];
    // Printing starts at the highest nonzero nibble, so no leading zeros appear: 0xa0 prints "a0"
    // and 0 prints "0".
    for (int shift = piece >= 0x1000  ? 12
                     : piece >= 0x100 ? 8
                     : piece >= 0x10  ? 4
                                      : 0;
         shift >= 0; shift -= 4)
      *p++ = "0123456789abcdef"[(piece >> shift) & 0xf];
    if (i != 7) *p++ = ':';
  }
  *p++ = ']';
  return p;
}

namespace {

std::string ascii_lowercase(std::string_view text) {
  std::string output(text);
  for (char& c : output) c = ascii_lower(c);
  return output;
}

// The domain parser, without the strict run that only reports validation errors.
std::optional<std::string> parse_domain(std::string_view domain, bool be_strict) {
  // Strict mode always goes whole through ICU and skips the ASCII shortcut below.
  if (be_strict) return unicode_to_ascii(domain, true);
  // An ASCII domain is taken as it is, lowercased, whatever ToASCII thinks of it: the web relies
  // on hosts such as invalid Punycode labels.
  const std::uint8_t bits = host_bits(domain);
  std::optional<std::string> result;
  // In this branch the input's ASCII bytes were never checked, so the forbidden domain test falls
  // on the ToASCII result instead.
  if (bits & non_ascii) {
    result = common_domain_to_ascii(domain);
    if (!result) result = unicode_to_ascii(domain, false);
    if (!result || host_bits(*result) & forbidden_domain) return std::nullopt;
  } else {
    if (bits & forbidden_domain) return std::nullopt;
    result = bits & upper_case ? ascii_lowercase(domain) : std::string(domain);
  }
  // An empty input, or a ToASCII result that is empty, is not a domain.
  if (result->empty()) return std::nullopt;
  return result;
}

std::optional<Host> parse_opaque_host(std::string_view input, const char*& reason) {
  if (host_bits(input) & forbidden_host) {
    reason = "forbidden host code point";
    return std::nullopt;
  }
  // Forbidden host points do not include '%' or most controls; C0 controls and bytes above 0x7e
  // are percent-encoded instead.
  Host host{input.empty() ? HostKind::empty : HostKind::opaque, {}};
  percent_encode_append(host.text, input, EncodeSet::c0_control);
  return host;
}

}  // namespace

std::optional<Host> parse_host(std::string_view input, bool not_special, const char*& reason) {
  if (!input.empty() && input.front() == '[') {
    // A lone "[" or "[::1" without its closing bracket fails here.
    if (input.size() < 2 || input.back() != ']') {
      reason = "unclosed IPv6 address";
      return std::nullopt;
    }
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) {
      reason = "invalid IPv6 address";
      return std::nullopt;
    }
    char text[max_ipv6_text];
    return Host{HostKind::ipv6, std::string(text, serialize_ipv6(*address, text))};
  }
  // Opaque hosts are never percent-decoded, lowercased or checked as IP addresses.
  if (not_special) return parse_opaque_host(input, reason);

  // The parser's input is well-formed UTF-8 already; only percent-decoding can break that.
  std::string decoded;
  std::string_view domain = input;
  // repair_utf8 gives nullopt for well-formed text, so decoded then keeps the decoded bytes as
  // they are.
  if (input.find('%') != std::string_view::npos) {
    decoded = percent_decode(input);
    if (auto repaired = repair_utf8(decoded)) decoded = std::move(*repaired);
    domain = decoded;
  }
  auto ascii_domain = parse_domain(domain, false);
  if (!ascii_domain) {
    reason = "invalid domain";
    return std::nullopt;
  }
  if (ends_in_a_number(*ascii_domain)) {
    const auto address = parse_ipv4(*ascii_domain);
    if (!address) {
      reason = "invalid IPv4 address";
      return std::nullopt;
    }
    return Host{HostKind::ipv4, serialize_ipv4(*address)};
  }
  return Host{HostKind::domain, std::move(*ascii_domain)};
}

std::optional<Host> parse_plain_domain(std::string_view host) {
  // The common domains' way validates the UTF-8 as it reads it; a domain that it turns into a
  // number's place is left to the host parser, which refuses it with its reason.
  if (auto ascii = common_domain_to_ascii(host); ascii && !ends_in_a_number(*ascii))
    return Host{HostKind::domain, std::move(*ascii)};
  // A string back from repair_utf8 means the bytes were ill-formed, which this path refuses.
  if (repair_utf8(host)) return std::nullopt;
  const char* reason = nullptr;
  return parse_host(host, false, reason);
}

}  // namespace url_detail

std::expected<std::string, Error> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::optional<std::string> repaired = url_detail::repair_utf8(domain);
  // Repair comes first so that parse_domain only ever sees well-formed UTF-8.
  auto result = url_detail::parse_domain(repaired ? *repaired : domain, be_strict);
  if (!result) return std::unexpected(Error{"invalid domain"});
  return std::move(*result);
}

}  // namespace web
