// The plain reading of an address: most addresses a program meets are absolute http(s) addresses
// already in, or close to, the form the URL Standard serialises them in. Such an address is read
// in one pass straight into the href of the result, with one allocation. A host that is not
// taken as it stands (an IPv6 address, a non-ASCII or percent-encoded domain, an IPv4 address in
// another form) goes through the host parser here. Whatever else it meets that the full parser
// might treat differently (credentials, percent-encoding to do, a dot segment, a backslash, a
// control, non-ASCII outside the host, ...) it hands back with nullopt, and leaves the full parser
// what it has read: the scheme when it stops in the authority; past it the host, the port, the
// path up to the segment it stopped in, the query or fragment up to the byte. The full parser goes
// on from there. The two must never disagree on a result, only on how long it took; the unit tests
// and the URL fuzzer hold them side by side.

#include <algorithm>
#include <charconv>
#include <cstring>

#include "url_internal.h"

namespace web {
namespace {

// Where the plain reading stops reading a host, a path segment, a query or a fragment of a
// special URL as it stands, one bit each: at every byte that ends the part or would need any
// work done to it.
enum : std::uint8_t {
  ends_host = 1,
  ends_segment = 2,
  ends_query = 4,
  ends_fragment = 8,
};

constexpr std::array<std::uint8_t, 256> make_plain_table() {
  using url_detail::bit;
  using url_detail::byte_table;
  using url_detail::EncodeSet;
  using url_detail::host_table;
  std::array<std::uint8_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    const std::uint16_t sets = byte_table[b];
    const bool printable = b > 0x20 && b < 0x7f;
    std::uint8_t bits = 0;
    if (!printable || (host_table[b] & url_detail::forbidden_domain)) bits |= ends_host;
    if (!printable || (sets & bit(EncodeSet::path)) || b == '/' || b == '\\') bits |= ends_segment;
    if (!printable || (sets & bit(EncodeSet::special_query))) bits |= ends_query;
    if (!printable || (sets & bit(EncodeSet::fragment))) bits |= ends_fragment;
    table[b] = bits;
  }
  return table;
}

constexpr auto plain_table = make_plain_table();

[[gnu::always_inline]] inline std::size_t run_before(std::uint8_t stop, const char* p,
                                                     const char* end) noexcept {
  return url_detail::run_without(plain_table, stop, p, end);
}

// Whether any byte of ASCII text is an upper-case letter.
bool has_upper_case(std::string_view text) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  // Bytes below 0x80 carry nothing into their neighbours here: the top bit of the first sum says
  // whether the byte is at least 'A', of the second whether it is above 'Z'.
  return url_detail::any_byte_marked(text, [](std::uint64_t word) {
    return (word + (0x80 - 'A') * ones) & ~(word + (0x80 - 'Z' - 1) * ones);
  });
}

// Four decimal numbers of at most 255 without leading zeros, dot-separated: the form the IPv4
// serialiser writes, which the host parser would give back unchanged.
bool is_dotted_quad(std::string_view host) noexcept {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    const std::size_t begin = i;
    unsigned value = 0;
    while (i < host.size() && url_detail::is_ascii_digit(static_cast<unsigned char>(host[i]))) {
      value = value * 10 + static_cast<unsigned>(host[i] - '0');
      if (value > 255) return false;
      ++i;
    }
    const std::size_t digits = i - begin;
    if (digits == 0 || (digits > 1 && host[begin] == '0')) return false;
    ++parts;
    if (i == host.size()) return parts == 4;
    if (host[i] != '.' || parts == 4) return false;
    ++i;
  }
}

struct ReadHost {
  Host host;
  std::size_t written;  // the length of the host in the address
};

// A host that is not taken as it stands, at the start of rest, through the host parser. Out of
// line: most hosts never come here. Credentials, and the tabs, newlines and spaces that the full
// parser drops or refuses, are for the full parser; so is ill-formed UTF-8, which it repairs
// first, and any host that the host parser refuses, to say why.
[[gnu::noinline]] std::optional<ReadHost> read_host(std::string_view rest) {
  const std::string_view authority =
      rest.substr(0, url_detail::find_stop(rest, url_detail::Stop::special_path));
  if (std::ranges::any_of(authority,
                          [](char c) { return c == '@' || static_cast<unsigned char>(c) <= 0x20; }))
    return std::nullopt;
  const std::string_view host = url_detail::host_part(authority);
  if (host.empty()) return std::nullopt;
  if ((url_detail::host_bits(host) & url_detail::non_ascii) && url_detail::repair_utf8(host))
    return std::nullopt;
  const char* reason = nullptr;
  auto parsed = url_detail::parse_host(host, false, reason);
  if (!parsed) return std::nullopt;
  return ReadHost{std::move(*parsed), host.size()};
}

// The special schemes that the plain reading takes, which is all but "file": their authority
// always follows "//", whatever the base.
bool is_plain_scheme(std::string_view scheme) noexcept {
  return is_special_scheme(scheme) && scheme != "file";
}

}  // namespace

std::optional<Url> UrlBuilder::parse_plain(std::string_view input) {
  url_detail::UrlRecord record;
  url_detail::Resume resume;
  return parse_plain(input, record, resume);
}

std::optional<Url> UrlBuilder::parse_plain(std::string_view input, url_detail::UrlRecord& record,
                                           url_detail::Resume& resume) {
  using url_detail::State;
  const char* const begin = input.data();
  const char* const end = begin + input.size();

  // The scheme, lower-cased; the plain schemes are letters only.
  char scheme[5];
  std::size_t scheme_size = 0;
  while (scheme_size < input.size() && scheme_size < sizeof scheme &&
         url_detail::is_ascii_alpha(static_cast<unsigned char>(input[scheme_size]))) {
    scheme[scheme_size] = url_detail::ascii_lower(input[scheme_size]);
    ++scheme_size;
  }
  const std::string_view scheme_text(scheme, scheme_size);
  if (!is_plain_scheme(scheme_text) || input.substr(scheme_size, 3) != "://") {
    record.clear();
    return std::nullopt;
  }

  // The host runs to the first byte that a domain cannot hold; that byte must end the authority
  // or start the port. Up to the end of the port, the full parser goes on after the slashes.
  const char* const host_begin = begin + scheme_size + 3;
  auto resume_at_authority = [&]() -> std::optional<Url> {
    record.clear();
    record.scheme.assign(scheme_text);
    resume = {State::special_authority_ignore_slashes,
              static_cast<std::size_t>(host_begin - begin)};
    return std::nullopt;
  };
  const char* p = host_begin + run_before(ends_host, host_begin, end);
  std::string_view host(host_begin, static_cast<std::size_t>(p - host_begin));
  bool lower_host = false;
  HostKind kind = HostKind::domain;
  // A host that cannot be taken as it stands is read by the host parser, here: an IPv6 address, a
  // non-ASCII or percent-encoded domain, an IPv4 address in another form than the dotted quad.
  // Where it is written differently from its serialisation, host points into serialised.
  std::optional<ReadHost> parsed_host;
  bool rewritten_host = false;
  char serialised[url_detail::max_ipv6_text];
  const auto ends_authority = [end](const char* at) {
    return at == end || *at == ':' || *at == '/' || *at == '?' || *at == '#';
  };
  if (p == host_begin && p != end && *p == '[') {
    // An IPv6 address, parsed and serialised here without another look at the authority: any
    // byte in the brackets that is not of the address (credentials, tabs, a path) fails the parse.
    const auto* close = static_cast<const char*>(std::memchr(p, ']', end - p));
    if (!close || !ends_authority(close + 1)) return resume_at_authority();
    const auto address = url_detail::parse_ipv6(std::string_view(p + 1, close - p - 1));
    if (!address) return resume_at_authority();
    host =
        std::string_view(serialised, url_detail::serialize_ipv6(*address, serialised) - serialised);
    kind = HostKind::ipv6;
    rewritten_host = true;
    p = close + 1;
  } else {
    // A non-ASCII domain runs on over its non-ASCII bytes; one that ends the authority there
    // needs no other look at it either.
    bool non_ascii = false;
    while (p != end && static_cast<unsigned char>(*p) >= 0x80) {
      non_ascii = true;
      ++p;
      p += run_before(ends_host, p, end);
    }
    bool needs_host_parser = !ends_authority(p);
    if (non_ascii && !needs_host_parser) {
      host = std::string_view(host_begin, static_cast<std::size_t>(p - host_begin));
      auto read = url_detail::parse_plain_domain(host);
      if (!read) return resume_at_authority();
      parsed_host = ReadHost{std::move(*read), host.size()};
    } else if (!needs_host_parser) {
      if (host.empty()) return resume_at_authority();
      lower_host = has_upper_case(host);
      // A host whose last label starts with a digit may be an IPv4 address. Only the dotted quad
      // the serialiser writes is taken as it stands.
      std::string_view last_label = host;
      if (last_label.ends_with('.')) last_label.remove_suffix(1);
      if (const auto dot = last_label.rfind('.'); dot != std::string_view::npos)
        last_label.remove_prefix(dot + 1);
      if (!last_label.empty() &&
          url_detail::is_ascii_digit(static_cast<unsigned char>(last_label[0]))) {
        kind = HostKind::ipv4;
        needs_host_parser = !is_dotted_quad(host);
      }
    }
    if (needs_host_parser) {
      parsed_host =
          read_host(std::string_view(host_begin, static_cast<std::size_t>(end - host_begin)));
      if (!parsed_host) return resume_at_authority();
      p = host_begin + parsed_host->written;
    }
    if (parsed_host) {
      kind = parsed_host->host.kind;
      lower_host = false;
      host = parsed_host->host.text;
      rewritten_host = true;
    }
  }
  const std::string_view host_written(host_begin, static_cast<std::size_t>(p - host_begin));

  std::optional<std::uint16_t> port;
  const char* const port_begin = p;  // at the ':' when there is one
  if (p != end && *p == ':') {
    ++p;
    std::uint32_t value = 0;
    const char* const digits = p;
    for (; p != end && url_detail::is_ascii_digit(static_cast<unsigned char>(*p)); ++p) {
      value = value * 10 + static_cast<std::uint32_t>(*p - '0');
      if (value > 0xffff) return resume_at_authority();
    }
    if (p != digits && value != default_port(scheme_text)) port = static_cast<std::uint16_t>(value);
  }
  if (p != end && *p != '/' && *p != '?' && *p != '#') return resume_at_authority();

  // Path, query and fragment are taken as they stand: every byte is one that needs no encoding
  // and no segment is a dot segment. Where one is not, the full parser takes over at that segment,
  // or at that byte of the query or fragment.
  const char* const path_begin = p;
  std::uint32_t segments = 0;
  const char* segment = p;  // the first byte of the last segment read
  auto resume_at = [&](State state, const char* at, const char* path_end) -> std::optional<Url> {
    record.clear();
    record.scheme.assign(scheme_text);
    record.host.emplace(Host{kind, std::string(host)});
    if (lower_host)
      for (char& c : record.host->text) c = url_detail::ascii_lower(c);
    record.port = port;
    if (state != State::path && path_begin == path_end) {
      // An empty path is "/" in a special URL.
      record.path.assign("/");
      record.path_segments = 1;
    } else {
      record.path.assign(path_begin, static_cast<std::size_t>(path_end - path_begin));
      record.path_segments = segments;
    }
    resume = {state, static_cast<std::size_t>(at - begin)};
    return std::nullopt;
  };
  if (p != end && *p == '/') {
    while (true) {
      segment = ++p;
      p += run_before(ends_segment, p, end);
      const std::string_view text(segment, static_cast<std::size_t>(p - segment));
      if (url_detail::may_be_dot_segment(text) &&
          (url_detail::is_single_dot_segment(text) || url_detail::is_double_dot_segment(text)))
        return resume_at(State::path, segment, segment - 1);
      ++segments;
      if (p == end || *p != '/') break;
    }
  }
  const char* const path_end = p;
  const char* query = nullptr;
  if (p != end && *p == '?') {
    query = ++p;
    p += run_before(ends_query, p, end);
    if (p != end && *p != '#') {
      resume_at(State::query, p, path_end);
      record.has_query = true;
      record.query.assign(query, static_cast<std::size_t>(p - query));
      return std::nullopt;
    }
  } else if (p != end && *p != '#') {
    // The byte ends the last segment, which the full parser reads again.
    --segments;
    return resume_at(State::path, segment, segment - 1);
  }
  const char* fragment = nullptr;
  if (p != end && *p == '#') {
    fragment = ++p;
    p += run_before(ends_fragment, p, end);
    if (p != end) {
      resume_at(State::fragment, p, path_end);
      if (query) {
        record.has_query = true;
        record.query.assign(query, static_cast<std::size_t>(fragment - 1 - query));
      }
      record.has_fragment = true;
      record.fragment.assign(fragment, static_cast<std::size_t>(p - fragment));
      return std::nullopt;
    }
  }

  char port_text[8];
  const std::size_t port_size =
      port ? static_cast<std::size_t>(
                 std::to_chars(port_text, port_text + sizeof port_text, *port).ptr - port_text)
           : 0;
  const bool empty_path = path_begin == path_end;
  const std::string_view tail(path_begin, static_cast<std::size_t>(end - path_begin));
  const std::size_t size = scheme_size + 3 + host.size() + (port ? 1 + port_size : 0) +
                           (empty_path ? 1 : 0) + tail.size();
  if (size > max_href) {  // for the full parser to refuse
    record.clear();
    return std::nullopt;
  }

  // Mostly the address is written as it is serialised, and is copied whole.
  const std::string_view port_written(port_begin,
                                      static_cast<std::size_t>(path_begin - port_begin));
  const bool as_written = !lower_host && !empty_path && (!rewritten_host || host == host_written) &&
                          std::string_view(begin, scheme_size) == scheme_text &&
                          (port ? port_written.substr(1) == std::string_view(port_text, port_size)
                                : port_written.empty());
  Url url;
  auto offset = [](std::size_t n) { return static_cast<std::uint32_t>(n); };
  url.scheme_end_ = offset(scheme_size);
  url.username_begin_ = url.username_end_ = url.password_begin_ = url.password_end_ =
      url.host_begin_ = offset(scheme_size + 3);
  url.host_end_ = offset(scheme_size + 3 + host.size());
  url.path_begin_ = offset(url.host_end_ + (port ? 1 + port_size : 0));
  url.path_end_ = offset(url.path_begin_ + (empty_path ? 1 : path_end - path_begin));
  // What follows the path is copied as it stands, so the query and fragment move with its end.
  const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(url.path_end_) - (path_end - begin);
  if (query) url.query_begin_ = offset(static_cast<std::size_t>(query - begin + shift));
  if (fragment) url.fragment_begin_ = offset(static_cast<std::size_t>(fragment - begin + shift));
  url.host_kind_ = kind;
  url.port_ = port;
  url.special_ = true;

  url.href_.resize_and_overwrite(size, [&](char* out, std::size_t) {
    if (as_written) {
      std::memcpy(out, begin, size);
      return size;
    }
    char* q = out;
    auto put = [&q](std::string_view text) {
      std::memcpy(q, text.data(), text.size());
      q += text.size();
    };
    put(scheme_text);
    put("://");
    if (lower_host) {
      for (char c : host) *q++ = url_detail::ascii_lower(c);
    } else {
      put(host);
    }
    if (port) {
      *q++ = ':';
      put(std::string_view(port_text, port_size));
    }
    if (empty_path) *q++ = '/';
    put(tail);
    return size;
  });
  return url;
}

}  // namespace web
