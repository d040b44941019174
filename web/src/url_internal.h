#pragma once

// Pieces shared by the URL parser's source files. Not installed; nothing outside web/src includes
// this header.

#include <cstdint>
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

bool in_encode_set(unsigned char byte, EncodeSet set) noexcept;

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

// Whether every byte is ASCII from 0x20 up (no C0 control): then the input needs no UTF-8 repair and
// holds no tab or newline to drop, and both scans can be skipped. Eight bytes a step.
bool is_printable_ascii(std::string_view input) noexcept;

// Replaces every ill-formed UTF-8 sequence by U+FFFD the way the UTF-8 decoder of the Encoding
// Standard does. Returns nullopt when input is already well-formed, which is the common case.
std::optional<std::string> repair_utf8(std::string_view input);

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

// The host parser: buffer is the host as written; not_special selects the opaque-host rules.
// On failure, returns nullopt and sets reason.
std::optional<Host> parse_host(std::string_view input, bool not_special, const char*& reason);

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

// The basic URL parser over input that has already been made well-formed UTF-8. Without a state
// override it expects a cleared url and strips leading and trailing C0 controls and spaces.
// Returns nullptr on success (including the early returns that a state override allows) or the
// reason for the failure.
// `printable` says that is_printable_ascii(input) holds, which the parser then need not check.
const char* basic_parse(std::string_view input, const Url* base, UrlRecord& url,
                        std::optional<State> state_override, bool printable = false);

}  // namespace web::url_detail
