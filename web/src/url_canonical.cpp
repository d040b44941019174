// The URL Pattern Standard's component canonicalisers, built on the basic URL parser's state
// overrides.

#include "url_internal.h"

namespace web::canonical {
namespace {

using url_detail::State;
using url_detail::UrlRecord;

// The URL Pattern Standard's dummy URL, "https://dummy.invalid/", built directly.
UrlRecord dummy_url() {
  UrlRecord url;
  // Move-assigned rather than assigned from literals, which sets off a false -Wrestrict in g++ 12.
  url.scheme = std::string("https");
  url.host = Host{HostKind::domain, "dummy.invalid"};
  url.path = std::string("/");
  url.path_segments = 1;
  return url;
}

// The canonicalisers take text that may come straight from a pattern; read it as UTF-8 the way
// Url::parse does.
struct Utf8Input {
  explicit Utf8Input(std::string_view text) : repaired(url_detail::repair_utf8(text)) {
    view = repaired ? std::string_view(*repaired) : text;
  }
  std::optional<std::string> repaired;
  std::string_view view;
};

std::expected<void, Error> run(std::string_view value, UrlRecord& url, State state) {
  const Utf8Input input(value);
  if (const char* reason = url_detail::basic_parse(input.view, nullptr, url, state))
    return std::unexpected(Error{reason});
  return {};
}

std::string encode_userinfo(std::string_view value) {
  const Utf8Input input(value);
  std::string result;
  url_detail::percent_encode_append(result, input.view, url_detail::EncodeSet::userinfo);
  return result;
}

}  // namespace

std::expected<std::string, Error> protocol(std::string_view value) {
  if (value.empty()) return std::string();
  std::string input(value);
  input += "://dummy.invalid/";
  auto url = Url::parse(input);
  if (!url) return std::unexpected(Error{"invalid protocol"});
  return std::string(url->scheme());
}

std::expected<std::string, Error> username(std::string_view value) {
  return encode_userinfo(value);
}

std::expected<std::string, Error> password(std::string_view value) {
  return encode_userinfo(value);
}

namespace {

// Whether the host parser would give back a domain as it stands: lower-case ASCII letters, digits,
// "-" and ".", no label that could be Punycode ("xn--"), and a last label that starts with a
// letter, so that the host cannot be read as an IPv4 address.
bool is_canonical_domain(std::string_view value) {
  std::size_t last_label = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '.') {
      if (i + 1 < value.size()) last_label = i + 1;
      continue;
    }
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  if (value.find("xn--") != std::string_view::npos) return false;
  return last_label < value.size() && value[last_label] >= 'a' && value[last_label] <= 'z';
}

}  // namespace

std::expected<std::string, Error> hostname(std::string_view value) {
  if (value.empty()) return std::string();
  if (is_canonical_domain(value)) return std::string(value);
  UrlRecord url = dummy_url();
  if (auto result = run(value, url, State::hostname); !result)
    return std::unexpected(result.error());
  return url.host ? url.host->text : std::string();
}

std::expected<std::string, Error> ipv6_hostname(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (!url_detail::is_ascii_hex_digit(byte) && c != '[' && c != ']' && c != ':')
      return std::unexpected(Error{"invalid IPv6 hostname"});
    result += url_detail::ascii_lower(c);
  }
  return result;
}

std::expected<std::string, Error> port(std::string_view value, std::string_view protocol_or_empty) {
  if (value.empty()) return std::string();
  UrlRecord url = dummy_url();
  url.scheme.assign(protocol_or_empty);
  if (auto result = run(value, url, State::port); !result) return std::unexpected(result.error());
  return url.port ? std::to_string(*url.port) : std::string();
}

std::expected<std::string, Error> pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // A leading "/-" keeps the parser from adding a slash of its own and from reading a leading
  // dot as a dot segment; it is cut off again below.
  const bool leading_slash = value.front() == '/';
  std::string modified = leading_slash ? "" : "/-";
  modified += value;
  UrlRecord url = dummy_url();
  url.path.clear();
  url.path_segments = 0;
  if (auto result = run(modified, url, State::path_start); !result)
    return std::unexpected(result.error());
  if (!leading_slash) url.path.erase(0, 2);
  return std::move(url.path);
}

std::expected<std::string, Error> opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url = dummy_url();
  url.path.clear();
  url.path_segments = 0;
  url.opaque_path = true;
  if (auto result = run(value, url, State::opaque_path); !result)
    return std::unexpected(result.error());
  return std::move(url.path);
}

std::expected<std::string, Error> search(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url = dummy_url();
  url.has_query = true;
  if (auto result = run(value, url, State::query); !result) return std::unexpected(result.error());
  return std::move(url.query);
}

std::expected<std::string, Error> hash(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord url = dummy_url();
  url.has_fragment = true;
  if (auto result = run(value, url, State::fragment); !result)
    return std::unexpected(result.error());
  return std::move(url.fragment);
}

}  // namespace web::canonical
