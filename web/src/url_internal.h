#pragma once

// Pieces shared by the URL parser's source files. Not installed; nothing outside web/src includes
// this header.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "web/url.h"

namespace web::url_detail {

// The percent-encode sets of the URL Standard, one bit each in a per-byte table.
enum class EncodeSet : std::uint8_t {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
};

// The bytes at which the parser's states stop copying a component.
enum class Stop : std::uint8_t {
  none,
  path,                   // '/', '?', '#': also the end of a non-special authority
  special_path,           // and '\'
  path_override,          // '/' only: with a state override '?' and '#' belong to the path
  special_path_override,  // '/' and '\'
  opaque_path,            // '?', '#' and ' ', which needs a look at the next byte
  query,                  // '#'
};

// One table for every byte: the low bits say which encode sets hold it, the high bits at which
// stops it ends a component, so that the copying loops need one lookup per byte.
constexpr std::uint16_t bit(EncodeSet set) {
  return std::uint16_t(1u << unsigned(set));
}

constexpr std::uint16_t bit(Stop stop) {
  return stop == Stop::none ? 0 : std::uint16_t(1u << (7 + unsigned(stop)));
}

// Each set is written as the bytes it adds to the set it extends, as the standard defines them.
constexpr std::array<std::uint16_t, 256> make_byte_table() {
  std::array<std::uint16_t, 256> table{};
  auto add = [&table](std::uint16_t bits, std::string_view bytes) {
    for (char c : bytes) table[static_cast<unsigned char>(c)] |= bits;
  };
  auto extend = [&table](EncodeSet set, EncodeSet base) {
    for (auto& entry : table)
      if (entry & bit(base)) entry |= bit(set);
  };
  for (unsigned b = 0; b < 256; ++b)
    if (b < 0x20 || b > 0x7e) table[b] |= bit(EncodeSet::c0_control);
  extend(EncodeSet::fragment, EncodeSet::c0_control);
  add(bit(EncodeSet::fragment), " \"<>`");
  extend(EncodeSet::query, EncodeSet::c0_control);
  add(bit(EncodeSet::query), " \"#<>");
  extend(EncodeSet::special_query, EncodeSet::query);
  add(bit(EncodeSet::special_query), "'");
  extend(EncodeSet::path, EncodeSet::query);
  add(bit(EncodeSet::path), "?^`{}");
  extend(EncodeSet::userinfo, EncodeSet::path);
  add(bit(EncodeSet::userinfo), "/:;=@[\\]|");
  extend(EncodeSet::component, EncodeSet::userinfo);
  add(bit(EncodeSet::component), "$%&+,");

  add(bit(Stop::path), "/?#");
  add(bit(Stop::special_path), "/?#\\");
  add(bit(Stop::path_override), "/");
  add(bit(Stop::special_path_override), "/\\");
  add(bit(Stop::opaque_path), "?# ");
  add(bit(Stop::query), "#");
  return table;
}

inline constexpr auto byte_table = make_byte_table();

// The length of the run at the start of [p, end) of bytes that table marks with none of mask's
// bits. Four bytes a step: most of an address is such a run.
template <class Entry>
[[gnu::always_inline]] inline std::size_t run_without(const std::array<Entry, 256>& table,
                                                      Entry mask, const char* p,
                                                      const char* end) noexcept {
  const char* const begin = p;
  auto hit = [&table, mask](const char* q) { return table[static_cast<unsigned char>(*q)] & mask; };
  while (end - p >= 4 && !(hit(p) | hit(p + 1) | hit(p + 2) | hit(p + 3))) p += 4;
  while (p != end && !hit(p)) ++p;
  return static_cast<std::size_t>(p - begin);
}

inline bool in_encode_set(unsigned char byte, EncodeSet set) noexcept {
  return byte_table[byte] & bit(set);
}

// Appends input to out, percent-encoding every byte in set. Input is UTF-8, so encoding a code
// point byte by byte is the same as UTF-8 percent-encoding it.
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set);

// The same up to the first byte of stop; returns how many bytes of input it took.
std::size_t percent_encode_until(std::string& out, std::string_view input, EncodeSet set,
                                 Stop stop);

// Where the first byte of stop is in input; input.size() when there is none.
std::size_t find_stop(std::string_view input, Stop stop) noexcept;

// Percent-decodes input; a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view input);

// Whether every byte is ASCII from 0x20 up (no C0 control): then the input needs no UTF-8 repair
// and holds no tab or newline to drop, and both scans can be skipped. Eight bytes a step.
bool is_printable_ascii(std::string_view input) noexcept;

// Replaces every ill-formed UTF-8 sequence by U+FFFD the way the UTF-8 decoder of the Encoding
// Standard does. Returns nullopt when input is already well-formed, which is the common case.
std::optional<std::string> repair_utf8(std::string_view input);

// Whether test marks any byte of text, eight bytes a step. test takes eight bytes as one word and
// sets the top bit of the bytes it marks, looking at each byte on its own or at least finding the
// first one it marks; a byte past the last whole word is tested as a word of eight copies.
template <class Test>
bool any_byte_marked(std::string_view text, Test test) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (test(word) & (0x80 * ones)) return true;
  }
  for (; i < text.size(); ++i)
    if (test(static_cast<unsigned char>(text[i]) * ones) & (0x80 * ones)) return true;
  return false;
}

// Inline: the parser asks these for every byte of a scheme, port or IP address.
inline bool is_ascii_digit(unsigned char c) noexcept {
  return c >= '0' && c <= '9';
}
inline bool is_ascii_alpha(unsigned char c) noexcept {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
inline bool is_ascii_hex_digit(unsigned char c) noexcept {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline char ascii_lower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// What the host parser needs to know of a byte, one bit each.
enum : std::uint8_t {
  forbidden_host = 1,
  forbidden_domain = 2,
  non_ascii = 4,
  upper_case = 8,
};

constexpr std::array<std::uint8_t, 256> make_host_table() {
  std::array<std::uint8_t, 256> table{};
  for (char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17))
    table[static_cast<unsigned char>(c)] |= forbidden_host | forbidden_domain;
  for (unsigned b = 0; b <= 0x1f; ++b) table[b] |= forbidden_domain;
  table['%'] |= forbidden_domain;
  table[0x7f] |= forbidden_domain;
  for (unsigned b = 0x80; b < 256; ++b) table[b] |= non_ascii;
  for (unsigned b = 'A'; b <= 'Z'; ++b) table[b] |= upper_case;
  return table;
}

inline constexpr auto host_table = make_host_table();

// The bits of host_table that any byte of text has.
inline std::uint8_t host_bits(std::string_view text) noexcept {
  std::uint8_t bits = 0;
  for (char c : text) bits |= host_table[static_cast<unsigned char>(c)];
  return bits;
}

// Dot segments, which the path drops or climbs out of; "%2e" is a dot in any case. A dot segment
// is at most "%2e%2e" and starts with '.' or '%'; most segments are not, which the first test
// tells.
inline bool may_be_dot_segment(std::string_view s) noexcept {
  return !s.empty() && s.size() <= 6 && (s[0] == '.' || s[0] == '%');
}

inline bool iequals(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

inline bool is_single_dot_segment(std::string_view s) noexcept {
  return s == "." || iequals(s, "%2e");
}

inline bool is_double_dot_segment(std::string_view s) noexcept {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// The host at the start of an authority (after any credentials): up to the first ':' outside
// square brackets, which starts the port.
inline std::string_view host_part(std::string_view authority) noexcept {
  std::size_t end = authority.find(':');
  if (end != std::string_view::npos && authority.find('[') < end) {
    bool inside_brackets = false;
    for (end = 0; end < authority.size(); ++end) {
      const char c = authority[end];
      if (c == ':' && !inside_brackets) break;
      if (c == '[') inside_brackets = true;
      if (c == ']') inside_brackets = false;
    }
  }
  return authority.substr(0, end);
}

// Unicode ToASCII of the URL Standard through ICU, whole domain at once; lenient unless be_strict.
std::optional<std::string> unicode_to_ascii(std::string_view domain, bool be_strict);

// The same, lenient, without ICU for a domain whose labels are ASCII (no "xn--" label), lower-case
// letters of the scripts that UTS #46 leaves as they are, or Arabic letters that keep the Bidi rule
// (url_idna.cpp); nullopt for any other domain, which only unicode_to_ascii can tell. Where it
// answers, it answers as unicode_to_ascii.
std::optional<std::string> common_domain_to_ascii(std::string_view domain);

// An IPv6 address, parsed from the text between the brackets, and serialised with them.
using Ipv6 = std::array<std::uint16_t, 8>;
std::optional<Ipv6> parse_ipv6(std::string_view input);
inline constexpr std::size_t max_ipv6_text = 41;  // eight pieces of four digits, the colons, []
// Writes the serialisation at text, which has room for max_ipv6_text bytes; returns its end.
char* serialize_ipv6(const Ipv6& address, char* text);

// The host parser: buffer is the host as written; not_special selects the opaque-host rules.
// On failure, returns nullopt and sets reason.
std::optional<Host> parse_host(std::string_view input, bool not_special, const char*& reason);

// The host parser for the host of a special URL that the plain reading has read: printable ASCII
// other than the forbidden domain code points, and bytes above 0x7f. nullopt where the host parser
// would fail and where the bytes are not well-formed UTF-8, which the full parser repairs first.
std::optional<Host> parse_plain_domain(std::string_view host);

// A URL under construction. The path is kept in serialised form: for a list path every segment
// is preceded by '/', so "/a/b" holds two segments and "" none; an opaque path is the text itself.
struct UrlRecord {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<Host> host;
  std::optional<std::uint16_t> port;
  std::string path;
  std::uint32_t path_segments = 0;
  bool opaque_path = false;
  // A query and a fragment keep their strings when absent, so that a record reused for the next
  // URL keeps their capacity.
  std::string query;
  std::string fragment;
  bool has_query = false;
  bool has_fragment = false;

  bool special() const noexcept { return is_special_scheme(scheme); }
  bool includes_credentials() const noexcept { return !username.empty() || !password.empty(); }
  void clear();
};

enum class State : std::uint8_t {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  hostname,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// Where the plain reading left an address it could not finish: the parser goes on in `state` from
// the byte at `pointer`, with the record holding what came before. All before the pointer is
// printable ASCII, so the UTF-8 repair, the dropping of tabs and newlines and the trimming of the
// input leave its position as it is.
struct Resume {
  State state = State::scheme_start;
  std::size_t pointer = 0;
};

// The basic URL parser over input that has already been made well-formed UTF-8. Without a state
// override it expects a cleared url (or one that `from` goes on with) and strips leading and
// trailing C0 controls and spaces. Returns nullptr on success (including the early returns that a
// state override allows) or the reason for the failure.
// `printable` says that is_printable_ascii(input) holds, which the parser then need not check.
const char* basic_parse(std::string_view input, const Url* base, UrlRecord& url,
                        std::optional<State> state_override, bool printable = false,
                        Resume from = {});

}  // namespace web::url_detail

namespace web {

// Makes Url values; a friend of Url.
struct UrlBuilder {
  static constexpr std::size_t max_href = 0xffff'fff0u;  // offsets are 32-bit

  // The plain reading of a common absolute address in one pass (url_plain.cpp); nullopt when the
  // address needs anything else, and then only parse_full can say what it is.
  static std::optional<Url> parse_plain(std::string_view input);
  // The same; when it cannot finish, it leaves in record (cleared first) and resume what it has
  // read, for parse_full to go on with. Where it finishes, record is left as it was.
  static std::optional<Url> parse_plain(std::string_view input, url_detail::UrlRecord& record,
                                        url_detail::Resume& resume);
  // The basic URL parser, over any input.
  static std::expected<Url, Error> parse_full(std::string_view input, const Url* base);
  // The same from where the plain reading stopped; record is what it left there.
  static std::expected<Url, Error> parse_full(std::string_view input, const Url* base,
                                              url_detail::UrlRecord& record,
                                              url_detail::Resume resume);
  // Serialises a parsed record, noting where each component lies in href.
  static std::expected<Url, Error> build(url_detail::UrlRecord& record);
};

}  // namespace web
