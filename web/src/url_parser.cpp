// The basic URL parser's state machine.
//
// The input is well-formed UTF-8 and is walked byte by byte. That is the same as walking code
// points: every state only tests ASCII code points, and a non-ASCII code point is either copied or
// percent-encoded, which for UTF-8 is the same as handling each of its bytes in turn.

#include <algorithm>
#include <cstring>

#include "url_internal.h"

namespace web::url_detail {
namespace {

// Past either end of the input char_at returns this; a real byte reads as 0 to 255, so it can
// never be taken for one.
constexpr int eof = -1;

bool is_c0_control_or_space(unsigned char c) noexcept {
  // Covers the C0 controls 0x00 to 0x1F and space 0x20; only the trimming in clean_input uses it.
  return c <= 0x20;
}

bool is_scheme_code_point(unsigned char c) noexcept {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
}

bool is_windows_drive_letter(std::string_view s) noexcept {
  // Exactly two bytes, an ASCII letter then ':' or '|': "C|" qualifies, "C:/" does not.
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) noexcept {
  return is_windows_drive_letter(s) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) noexcept {
  // "C:" alone counts, as does "C:/x" or "C:#f", but not "C:x", because the third byte must end
  // the segment.
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// The first segment of a list path, without its '/'.
std::string_view first_segment(const UrlRecord& url) noexcept {
  // A list path always begins with '/', so dropping one byte and cutting at the next '/' gives the
  // segment: "/C:/a" yields "C:".
  if (url.path_segments == 0) return {};
  std::string_view path(url.path);
  path.remove_prefix(1);
  return path.substr(0, path.find('/'));
}

void append_segment(UrlRecord& url, std::string_view segment) {
  // The path is kept as '/'-prefixed segments with path_segments as their count; each append adds
  // exactly one, even an empty segment.
  url.path += '/';
  url.path += segment;
  ++url.path_segments;
}

void shorten_path(UrlRecord& url) {
  if (url.path_segments == 0) return;
  // A file path whose only segment is a normalized drive letter such as "/C:" keeps it, so ".."
  // never climbs above the drive.
  if (url.scheme == "file" && url.path_segments == 1 &&
      is_normalized_windows_drive_letter(first_segment(url)))
    return;
  // Cuts at the last '/': "/a/b" becomes "/a", and "/a" becomes "".
  url.path.resize(url.path.rfind('/'));
  --url.path_segments;
}

void copy_path_from(UrlRecord& url, const Url& base) {
  const std::string_view path = base.pathname();
  url.path.assign(path);
  url.opaque_path = base.has_opaque_path();
  // In a list path every segment has exactly one '/', so counting slashes gives the segment count:
  // "/a/b/" has three ("a", "b" and an empty one).
  url.path_segments =
      url.opaque_path ? 0 : static_cast<std::uint32_t>(std::count(path.begin(), path.end(), '/'));
}

void copy_path_and_query_from(UrlRecord& url, const Url& base) {
  copy_path_from(url, base);
  const auto query = base.query();
  url.has_query = query.has_value();
  // A base without a query leaves an empty string with has_query false, so a copied query always
  // replaces the earlier one.
  url.query.assign(query.value_or(std::string_view{}));
}

void copy_authority_from(UrlRecord& url, const Url& base) {
  url.username.assign(base.username());
  url.password.assign(base.password());
  url.host = base.host();
  url.port = base.port();
}

std::optional<std::uint16_t> parse_port(std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) {
    // The check after each digit keeps value at most 65535 * 10 + 9 before it is tested, so the
    // uint32 cannot overflow; "65536" yields nullopt. Only the port state calls this, with ASCII
    // digits.
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 0xffff) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Makes room for what is left of the input at once: a long component would otherwise grow its
// string many times over. Encoding may still need more.
void reserve_for(std::string& text, std::size_t more) {
  // Capacity is never below size, so the subtraction cannot wrap.
  if (text.capacity() - text.size() < more) text.reserve(text.size() + more);
}

// Whether any byte is below 0x20, which tab and newline are.
bool has_c0_control(std::string_view input) noexcept {
  // A byte below 0x20 borrows into its top bit when 0x20 is taken from it.
  return any_byte_marked(
      input, [](std::uint64_t word) { return (word - 0x0101010101010101u * 0x20) & ~word; });
}

// Drops ASCII tab and newline; when url is not given also the leading and trailing C0 controls
// and spaces. Returns input itself when there is nothing to drop.
std::string_view clean_input(std::string_view input, bool trim, bool printable,
                             std::string& storage) {
  // Trimming happens only without a state override, as basic_parse passes it.
  if (trim) {
    while (!input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.front())))
      input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.back())))
      input.remove_suffix(1);
  }
  // When printable is set, or no byte is below 0x20, the scan for tab and newline is skipped.
  if (printable || !has_c0_control(input)) return input;
  auto is_tab_or_newline = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
  // The common case returns a view into the caller's input with no copy.
  if (std::ranges::none_of(input, is_tab_or_newline)) return input;
  storage.clear();
  storage.reserve(input.size());
  for (char c : input)
    if (!is_tab_or_newline(c)) storage += c;
  // The result views storage, so storage must outlive it; basic_parse keeps it as a local for the
  // whole parse.
  return storage;
}

}  // namespace

// Every field goes back to its empty value, flags included, so a record can be reused for a new
// parse.
void UrlRecord::clear() {
  scheme.clear();
  username.clear();
  password.clear();
  host.reset();
  port.reset();
  path.clear();
  path_segments = 0;
  opaque_path = false;
  query.clear();
  fragment.clear();
  has_query = false;
  has_fragment = false;
}

// Returns nullptr on success and a reason string on failure; a state override is setter mode, and
// from lets a parse continue at a given state and byte.
const char* basic_parse(std::string_view raw_input, const Url* base, UrlRecord& url,
                        std::optional<State> state_override, bool printable, Resume from) {
  std::string storage;
  // Trimming is done only without an override, so setters see their input untrimmed.
  const std::string_view input = clean_input(raw_input, !state_override, printable, storage);
  const auto n = static_cast<std::ptrdiff_t>(input.size());
  const bool has_override = state_override.has_value();

  // An override wins over the resume state.
  State state = state_override.value_or(from.state);
  std::string buffer;
  // Where the segment being read starts in url.path, at its '/'.
  std::size_t open_segment = std::string::npos;
  // The pointer is signed because states step back to re-read a byte, and the scheme state can set
  // it to -1 so that the loop's increment restarts at byte 0.
  auto pointer = static_cast<std::ptrdiff_t>(from.pointer);

  // Any index outside the input, -1 included, reads as eof.
  auto char_at = [&](std::ptrdiff_t i) -> int {
    return i >= 0 && i < n ? static_cast<unsigned char>(input[static_cast<std::size_t>(i)]) : eof;
  };
  // The bytes after the pointer, empty at or past the end.
  auto remaining = [&]() -> std::string_view {
    return pointer + 1 < n ? input.substr(static_cast<std::size_t>(pointer + 1))
                           : std::string_view{};
  };
  // Clamped at 0 so that a pointer of -1 yields the whole input.
  auto rest = [&]() -> std::string_view {  // from the pointer to the end
    return pointer < n
               ? input.substr(static_cast<std::size_t>(std::max<std::ptrdiff_t>(pointer, 0)))
               : std::string_view{};
  };

  // Whether url is special; updated whenever its scheme changes.
  bool special = url.special();

  // '?' starts the query and '#' the fragment; returns whether c was one of them.
  auto start_query_or_fragment = [&](int ch) {
    // The query is cleared before it is flagged, so one copied from the base is replaced, not
    // extended.
    if (ch == '?') {
      url.query.clear();
      url.has_query = true;
      state = State::query;
      return true;
    }
    if (ch == '#') {
      url.fragment.clear();
      url.has_fragment = true;
      state = State::fragment;
      return true;
    }
    return false;
  };

  // The end check comes after the body and before the increment: a state that steps back at eof is
  // run again at eof in its new state, and one that does not ends the loop. For empty input, eof
  // is read once.
  for (;; ++pointer) {
    const int c = char_at(pointer);
    switch (state) {
      case State::scheme_start:
        // Scheme letters are lower-cased as they are buffered.
        if (c != eof && is_ascii_alpha(static_cast<unsigned char>(c))) {
          buffer += ascii_lower(static_cast<char>(c));
          state = State::scheme;
        } else if (!has_override) {
          state = State::no_scheme;
          // Step back so that no_scheme reads the same byte.
          --pointer;
        } else {
          return "invalid scheme";
        }
        break;

      case State::scheme:
        if (c != eof && is_scheme_code_point(static_cast<unsigned char>(c))) {
          // The rest of the scheme in one go.
          std::size_t length = 1;
          // Length starts at 1 because c was already checked; the pointer is left on the last
          // scheme byte so the loop's increment lands on the next one. For "https:" with the
          // pointer on 't', length is 4 and the next byte read is ':'.
          const std::string_view text = rest();
          while (length < text.size() &&
                 is_scheme_code_point(static_cast<unsigned char>(text[length])))
            ++length;
          const std::size_t start = buffer.size();
          buffer.append(text.substr(0, length));
          for (std::size_t i = start; i < buffer.size(); ++i) buffer[i] = ascii_lower(buffer[i]);
          pointer += static_cast<std::ptrdiff_t>(length) - 1;
        } else if (c == ':') {
          if (has_override) {
            const bool buffer_special = is_special_scheme(buffer);
            // These setter refusals return nullptr with url unchanged, so the caller sees no
            // error.
            if (special != buffer_special) return nullptr;
            if ((url.includes_credentials() || url.port) && buffer == "file") return nullptr;
            if (url.scheme == "file" && url.host && url.host->kind == HostKind::empty)
              return nullptr;
          }
          url.scheme = buffer;
          special = url.special();
          if (has_override) {
            // A port equal to the new scheme's default is dropped, e.g. 443 once the scheme is set
            // to https.
            if (url.port && url.port == default_port(url.scheme)) url.port.reset();
            return nullptr;
          }
          buffer.clear();
          if (url.scheme == "file") {
            state = State::file;
          } else if (special && base && base->scheme() == url.scheme) {
            state = State::special_relative_or_authority;
          } else if (special) {
            state = State::special_authority_slashes;
          } else if (remaining().starts_with('/')) {
            state = State::path_or_authority;
            ++pointer;
          } else {
            url.path.clear();
            url.opaque_path = true;
            state = State::opaque_path;
          }
        } else if (!has_override) {
          buffer.clear();
          state = State::no_scheme;
          // What looked like a scheme was not one (for example "a/b"), so the whole input is read
          // again from byte 0 as a relative reference.
          pointer = -1;
        } else {
          return "invalid scheme";
        }
        break;

      case State::no_scheme:
        // Against a base with an opaque path, only a fragment-only reference such as "#x" is
        // accepted.
        if (!base || (base->has_opaque_path() && c != '#')) return "relative URL without a base";
        if (base->has_opaque_path() && c == '#') {
          url.scheme.assign(base->scheme());
          special = url.special();
          copy_path_and_query_from(url, *base);
          url.fragment.clear();
          url.has_fragment = true;
          state = State::fragment;
        } else {
          state = base->scheme() == "file" ? State::file : State::relative;
          --pointer;
        }
        break;

      case State::special_relative_or_authority:
        // "//" starts an authority; the second slash is consumed here.
        if (c == '/' && remaining().starts_with('/')) {
          state = State::special_authority_ignore_slashes;
          ++pointer;
        } else {
          state = State::relative;
          --pointer;
        }
        break;

      case State::path_or_authority:
        if (c == '/') {
          state = State::authority;
        } else {
          state = State::path;
          --pointer;
        }
        break;

      case State::relative:
        url.scheme.assign(base->scheme());
        special = url.special();
        if (c == '/' || (special && c == '\\')) {
          state = State::relative_slash;
        } else {
          // Without a leading slash the reference inherits the base's authority, path and query.
          // Any byte other than '?', '#' or eof then drops the query and the base's last segment
          // and is read again as path: base "/a/b" with "c" gives "/a/c". At eof the base is kept
          // whole.
          copy_authority_from(url, *base);
          copy_path_and_query_from(url, *base);
          if (!start_query_or_fragment(c) && c != eof) {
            url.query.clear();
            url.has_query = false;
            shorten_path(url);
            state = State::path;
            --pointer;
          }
        }
        break;

      case State::relative_slash:
        if (special && (c == '/' || c == '\\')) {
          state = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = State::authority;
        } else {
          // A single slash keeps the base authority but starts a fresh path.
          copy_authority_from(url, *base);
          state = State::path;
          --pointer;
        }
        break;

      case State::special_authority_slashes:
        // Missing slashes are forgiven: either way the authority comes next.
        state = State::special_authority_ignore_slashes;
        // With "//" the pointer moves onto the second slash; otherwise it steps back so that the
        // byte is read again. For "http:example.com" the 'e' is re-read.
        pointer += c == '/' && remaining().starts_with('/') ? 1 : -1;
        break;

      case State::special_authority_ignore_slashes:
        // Any run of slashes and backslashes is skipped.
        if (c != '/' && c != '\\') {
          state = State::authority;
          --pointer;
        }
        break;

      case State::authority: {
        // The authority runs to the first '/', '?' or '#' ('\' too in a special URL). All before
        // its last '@' is the credentials, whose first ':' starts the password; an earlier '@'
        // belongs to them and is percent-encoded with them.
        const std::string_view authority =
            rest().substr(0, find_stop(rest(), special ? Stop::special_path : Stop::path));
        // With "a@b@host" the credentials are "a@b"; the username's '@' is percent-encoded.
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
          const std::string_view credentials = authority.substr(0, at);
          const auto colon = credentials.find(':');
          percent_encode_append(url.username, credentials.substr(0, colon), EncodeSet::userinfo);
          if (colon != std::string_view::npos)
            percent_encode_append(url.password, credentials.substr(colon + 1), EncodeSet::userinfo);
          // "user@" with nothing after the '@' is refused.
          if (at + 1 == authority.size()) return "missing host";
          // The pointer was on the first authority byte; adding at puts it on the '@', and the
          // increment moves it to the host.
          pointer += static_cast<std::ptrdiff_t>(at);  // the host starts after the '@'
        } else {
          // Without credentials, step back so that the host state reads the first authority byte.
          --pointer;
        }
        state = State::host;
        break;
      }

      case State::host:
      case State::hostname: {
        // A host setter on a file URL uses the file host rules.
        if (has_override && url.scheme == "file") {
          --pointer;
          state = State::file_host;
          break;
        }
        // The host runs up to a ':' outside brackets or the end of the authority.
        std::string_view text = rest();
        text =
            host_part(text.substr(0, find_stop(text, special ? Stop::special_path : Stop::path)));
        // The pointer now rests on the byte after the host: a ':', a stop byte or the end.
        pointer += static_cast<std::ptrdiff_t>(text.size());
        if (char_at(pointer) == ':') {
          if (text.empty()) return "missing host";
          // The hostname setter refuses a port.
          if (state_override == State::hostname) return "unexpected port";
          const char* reason = nullptr;
          auto host = parse_host(text, !special, reason);
          if (!host) return reason;
          url.host = std::move(host);
          state = State::port;
        } else {
          // Step back so that path_start reads the byte that ended the host.
          --pointer;
          // A special URL needs a host; a non-special one may have an empty host, unless a setter
          // would then leave credentials or a port without one.
          if (special && text.empty()) return "missing host";
          if (has_override && text.empty() && (url.includes_credentials() || url.port))
            return "missing host";
          const char* reason = nullptr;
          auto host = parse_host(text, !special, reason);
          if (!host) return reason;
          url.host = std::move(host);
          state = State::path_start;
          // A host setter ends once the host is stored.
          if (has_override) return nullptr;
        }
        break;
      }

      case State::port:
        if (c != eof && is_ascii_digit(static_cast<unsigned char>(c))) {
          buffer += static_cast<char>(c);
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (special && c == '\\') ||
                   has_override) {
          if (!buffer.empty()) {
            const auto port = parse_port(buffer);
            if (!port) return "port out of range";
            url.port = port == default_port(url.scheme) ? std::nullopt : port;
            buffer.clear();
            // A setter returns after the digits and ignores what follows them.
            if (has_override) return nullptr;
          }
          if (has_override) return "invalid port";
          state = State::path_start;
          --pointer;
        } else {
          // A port with any other byte, such as "x:8a", is refused.
          return "invalid port";
        }
        break;

      case State::file:
        url.scheme = "file";
        special = true;
        // The host starts out empty and is replaced only if a base or an authority supplies one.
        url.host = Host{HostKind::empty, {}};
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else if (base && base->scheme() == "file") {
          url.host = base->host();
          copy_path_and_query_from(url, *base);
          if (!start_query_or_fragment(c) && c != eof) {
            url.query.clear();
            url.has_query = false;
            // A reference that starts with a drive letter replaces the base path, as "D:/b" does
            // against "/C:/a"; any other reference drops the base's last segment.
            if (!starts_with_windows_drive_letter(rest())) {
              shorten_path(url);
            } else {
              url.path.clear();
              url.path_segments = 0;
            }
            state = State::path;
            --pointer;
          }
        } else {
          state = State::path;
          --pointer;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          if (base && base->scheme() == "file") {
            url.host = base->host();
            if (!starts_with_windows_drive_letter(rest()) && !base->has_opaque_path()) {
              const std::string_view base_path = base->pathname();
              if (!base_path.empty()) {
                // Takes the base's first segment; with no second '/', find gives npos, and npos -
                // 1 makes substr run to the end. Base "/C:/a" and input "/x" give "/C:/x".
                const std::string_view first = base_path.substr(1, base_path.find('/', 1) - 1);
                if (is_normalized_windows_drive_letter(first)) append_segment(url, first);
              }
            }
          }
          state = State::path;
          --pointer;
        }
        break;

      case State::file_host:
        if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer;
          if (!has_override && is_windows_drive_letter(buffer)) {
            // The buffer becomes the first segment of the path.
            open_segment = url.path.size();
            url.path += '/';
            url.path += buffer;
            buffer.clear();
            state = State::path;
          } else if (buffer.empty()) {
            url.host = Host{HostKind::empty, {}};
            if (has_override) return nullptr;
            state = State::path_start;
          } else {
            const char* reason = nullptr;
            auto host = parse_host(buffer, !special, reason);
            if (!host) return reason;
            // "localhost" becomes the empty host.
            if (host->kind == HostKind::domain && host->text == "localhost")
              host = Host{HostKind::empty, {}};
            url.host = std::move(host);
            if (has_override) return nullptr;
            buffer.clear();
            state = State::path_start;
          }
        } else {
          // File host bytes are collected one at a time and parsed only at the end.
          buffer += static_cast<char>(c);
        }
        break;

      case State::path_start:
        if (special) {
          state = State::path;
          // A special path's leading slash or backslash is consumed; any other byte is read again
          // as path.
          if (c != '/' && c != '\\') --pointer;
        } else if (!has_override && start_query_or_fragment(c)) {
          // The path stays empty.
        } else if (c != eof) {
          state = State::path;
          if (c != '/') --pointer;
        } else if (has_override && !url.host) {
          // A setter given empty input on a URL without a host leaves the path as "/", one empty
          // segment.
          append_segment(url, {});
        }
        break;

      case State::path: {
        // The segment is copied straight into the path and dropped again if it is a dot segment.
        if (open_segment == std::string::npos) {
          // A new segment starts at its '/', with room reserved for the rest of the input.
          reserve_for(url.path, 1 + rest().size());
          open_segment = url.path.size();
          url.path += '/';
        }
        const Stop stop = has_override
                              ? (special ? Stop::special_path_override : Stop::path_override)
                              : (special ? Stop::special_path : Stop::path);
        // Copies and encodes bytes up to the stop byte; the pointer lands on that byte or on the
        // end.
        pointer += static_cast<std::ptrdiff_t>(
            percent_encode_until(url.path, rest(), EncodeSet::path, stop));
        const int end = char_at(pointer);
        const bool slash = end == '/' || (special && end == '\\');
        const std::string_view segment = std::string_view(url.path).substr(open_segment + 1);
        // This cheap check avoids the two exact tests for most segments.
        const bool maybe_dots = may_be_dot_segment(segment);
        if (maybe_dots && is_double_dot_segment(segment)) {
          url.path.resize(open_segment);
          shorten_path(url);
          // When no slash follows, an empty segment is added: "/a/b/.." gives "/a/", but "/a/../b"
          // gives "/b".
          if (!slash) append_segment(url, {});
        } else if (maybe_dots && is_single_dot_segment(segment)) {
          url.path.resize(open_segment);
          if (!slash) append_segment(url, {});
        } else {
          if (url.path_segments == 0 && is_windows_drive_letter(segment) && url.scheme == "file")
            url.path[open_segment + 2] = ':';
          ++url.path_segments;
        }
        open_segment = std::string::npos;
        // After a slash the state stays path, and the increment starts the next segment past the
        // slash.
        start_query_or_fragment(end);
        break;
      }

      case State::opaque_path:
        if (start_query_or_fragment(c)) break;
        if (c == ' ') {
          const std::string_view after = remaining();
          // A space just before '?' or '#' is encoded as %20; any other space is kept.
          if (after.starts_with('?') || after.starts_with('#')) {
            url.path += "%20";
          } else {
            url.path += ' ';
          }
        } else if (c != eof) {
          const std::size_t taken =
              percent_encode_until(url.path, rest(), EncodeSet::c0_control, Stop::opaque_path);
          // The pointer ends on the last byte copied.
          pointer += static_cast<std::ptrdiff_t>(taken) - 1;
        }
        break;

      case State::query:
        // The query ends at '#' (without a state override) or at the end of the input.
        url.has_query = true;
        reserve_for(url.query, rest().size());
        pointer += static_cast<std::ptrdiff_t>(percent_encode_until(
            url.query, rest(), special ? EncodeSet::special_query : EncodeSet::query,
            has_override ? Stop::none : Stop::query));
        // Stopping before the end means a '#'; the increment steps over it.
        if (pointer < n) {
          url.fragment.clear();
          url.has_fragment = true;
          state = State::fragment;
        }
        break;

      case State::fragment:
        url.has_fragment = true;
        reserve_for(url.fragment, rest().size());
        percent_encode_append(url.fragment, rest(), EncodeSet::fragment);
        // The fragment takes everything that is left, so the pointer goes to the end.
        pointer = n;
        break;
    }
    if (pointer >= n) break;
  }
  return nullptr;
}

}  // namespace web::url_detail
