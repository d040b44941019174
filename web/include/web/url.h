#pragma once

// URLs as the WHATWG URL Standard parses and serialises them.
//
// A Url is a plain value: it owns its serialisation (href) and knows where each component lies in
// it, so copying one is a string copy and reading a component's text allocates nothing. No state is
// shared between Url values; all functions here may be used from any thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/error.h"

namespace web {

enum class HostKind : std::uint8_t { domain, ipv4, ipv6, opaque, empty };

struct Host {
  HostKind kind;
  std::string text;  // serialised: an IPv6 address stands in square brackets

  friend bool operator==(const Host&, const Host&) = default;
};

class Url {
 public:
  // Input that is not valid UTF-8 is read as the UTF-8 decoder reads it: every invalid sequence
  // stands for U+FFFD.
  static std::expected<Url, Error> parse(std::string_view input, const Url* base = nullptr);

  const std::string& href() const noexcept { return href_; }
  std::string_view scheme() const noexcept;  // lower case, no ':'
  std::string_view username() const noexcept;
  std::string_view password() const noexcept;
  std::optional<Host> host() const;  // nullopt: no host; its text is a copy of host_text()
  std::string_view host_text() const noexcept;                          // "" when none
  std::optional<std::uint16_t> port() const noexcept { return port_; }  // never the default
  std::optional<std::uint16_t> port_or_default() const noexcept;
  bool is_special() const noexcept { return special_; }
  bool has_opaque_path() const noexcept { return opaque_path_; }
  std::string_view pathname() const noexcept;                 // serialised path
  std::optional<std::string_view> query() const noexcept;     // without '?'
  std::optional<std::string_view> fragment() const noexcept;  // without '#'
  std::string origin() const;  // serialised origin, "null" for an opaque one

  // The getters of the URL API.
  std::string protocol() const;
  std::string host_and_port() const;
  std::string hostname() const;
  std::string port_text() const;
  std::string search() const;
  std::string hash() const;

  friend bool operator==(const Url& a, const Url& b) noexcept { return a.href_ == b.href_; }

 private:
  friend struct UrlBuilder;
  Url() = default;

  std::string href_;
  // The host's text is the part of href_ between host_begin_ and host_end_.
  std::optional<HostKind> host_kind_;
  std::optional<std::uint16_t> port_;
  // Offsets into href_. A missing query or fragment has its offset at npos.
  std::uint32_t scheme_end_ = 0;  // the ':' after the scheme
  std::uint32_t username_begin_ = 0;
  std::uint32_t username_end_ = 0;
  std::uint32_t password_begin_ = 0;  // equal to password_end_ when there is none
  std::uint32_t password_end_ = 0;
  std::uint32_t host_begin_ = 0;
  std::uint32_t host_end_ = 0;
  std::uint32_t path_begin_ = 0;
  std::uint32_t path_end_ = 0;
  std::uint32_t query_begin_ = npos;     // just after '?'
  std::uint32_t fragment_begin_ = npos;  // just after '#'
  bool special_ = false;
  bool opaque_path_ = false;

  static constexpr std::uint32_t npos = 0xffffffffu;
};

std::optional<std::uint16_t> default_port(std::string_view scheme) noexcept;
bool is_special_scheme(std::string_view scheme) noexcept;

// The pieces of the path between "/" characters, as written (percent-encoded); nullopt for an
// opaque path. The views point into url's href.
std::optional<std::vector<std::string_view>> get_url_path_segments(const Url& url);

// The standard's "domain to ASCII"; be_strict adds the STD3, hyphen and DNS length rules.
std::expected<std::string, Error> domain_to_ascii(std::string_view domain, bool be_strict = false);

// The URL Pattern Standard's canonicalisers: each runs the basic URL parser over a dummy URL with
// the state override that the URL Pattern Standard names for its component.
namespace canonical {
std::expected<std::string, Error> protocol(std::string_view);
std::expected<std::string, Error> username(std::string_view);
std::expected<std::string, Error> password(std::string_view);
std::expected<std::string, Error> hostname(std::string_view);  // host of a special scheme
std::expected<std::string, Error> ipv6_hostname(std::string_view);
std::expected<std::string, Error> port(std::string_view, std::string_view protocol_or_empty);
std::expected<std::string, Error> pathname(std::string_view);
std::expected<std::string, Error> opaque_pathname(std::string_view);
std::expected<std::string, Error> search(std::string_view);
std::expected<std::string, Error> hash(std::string_view);
}  // namespace canonical

}  // namespace web
