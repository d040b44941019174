// Url: parsing entry point, serialisation into href, and the component getters.

#include <algorithm>

#include "url_internal.h"

namespace web {

// Serialises a parsed record into a Url, noting where each component lies in href.
struct UrlBuilder {
  static std::expected<Url, Error> build(url_detail::UrlRecord& record);
};

namespace {

constexpr std::size_t max_href = 0xffff'fff0u;  // offsets are 32-bit

std::size_t serialized_size(const url_detail::UrlRecord& r) {
  std::size_t size = r.scheme.size() + 1 + r.path.size() + 2;
  if (r.host) size += 2 + r.username.size() + 1 + r.password.size() + 1 + r.host->text.size() + 6;
  if (r.has_query) size += 1 + r.query.size();
  if (r.has_fragment) size += 1 + r.fragment.size();
  return size;
}

// Parsing reuses one record per thread, so that its strings keep their capacity from one URL to
// the next and a parse allocates little more than the result itself.
url_detail::UrlRecord& scratch_record() {
  thread_local url_detail::UrlRecord record;
  record.clear();
  return record;
}

void release_large_buffers(url_detail::UrlRecord& record) {
  constexpr std::size_t keep = 64 * 1024;
  auto release = [](std::string& s) {
    if (s.capacity() > keep) std::string().swap(s);
  };
  release(record.path);
  release(record.username);
  release(record.password);
  release(record.query);
  release(record.fragment);
}

}  // namespace

std::expected<Url, Error> UrlBuilder::build(url_detail::UrlRecord& r) {
  const std::size_t size = serialized_size(r);
  if (size > max_href) return std::unexpected(Error{"URL too long"});
  Url url;
  std::string& href = url.href_;
  href.reserve(size);
  auto here = [&href] { return static_cast<std::uint32_t>(href.size()); };

  href = r.scheme;
  url.scheme_end_ = here();
  href += ':';
  if (r.host) {
    href += "//";
    url.username_begin_ = here();
    href += r.username;
    url.username_end_ = here();
    if (!r.password.empty()) {
      href += ':';
      url.password_begin_ = here();
      href += r.password;
    } else {
      url.password_begin_ = here();
    }
    url.password_end_ = here();
    if (r.includes_credentials()) href += '@';
    url.host_begin_ = here();
    href += r.host->text;
    url.host_end_ = here();
    if (r.port) {
      href += ':';
      href += std::to_string(*r.port);
    }
  } else {
    url.username_begin_ = url.username_end_ = url.password_begin_ = url.password_end_ =
        url.host_begin_ = url.host_end_ = here();
  }
  // Without this a path whose first segment is empty would read back as a host.
  if (!r.host && !r.opaque_path && r.path_segments > 1 && r.path.starts_with("//")) href += "/.";
  url.path_begin_ = here();
  href += r.path;
  url.path_end_ = here();
  if (r.has_query) {
    href += '?';
    url.query_begin_ = here();
    href += r.query;
  }
  if (r.has_fragment) {
    href += '#';
    url.fragment_begin_ = here();
    href += r.fragment;
  }
  url.host_ = std::move(r.host);
  url.port_ = r.port;
  url.special_ = is_special_scheme(r.scheme);
  url.opaque_path_ = r.opaque_path;
  return url;
}

std::expected<Url, Error> Url::parse(std::string_view input, const Url* base) {
  const std::optional<std::string> repaired = url_detail::repair_utf8(input);
  url_detail::UrlRecord& record = scratch_record();
  const char* reason =
      url_detail::basic_parse(repaired ? *repaired : input, base, record, std::nullopt);
  std::expected<Url, Error> result =
      reason ? std::unexpected(Error{reason}) : UrlBuilder::build(record);
  release_large_buffers(record);
  return result;
}

std::string_view Url::scheme() const noexcept {
  return std::string_view(href_).substr(0, scheme_end_);
}

std::string_view Url::username() const noexcept {
  return std::string_view(href_).substr(username_begin_, username_end_ - username_begin_);
}

std::string_view Url::password() const noexcept {
  return std::string_view(href_).substr(password_begin_, password_end_ - password_begin_);
}

std::string_view Url::host_text() const noexcept {
  return std::string_view(href_).substr(host_begin_, host_end_ - host_begin_);
}

std::optional<std::uint16_t> Url::port_or_default() const noexcept {
  return port_ ? port_ : default_port(scheme());
}

std::string_view Url::pathname() const noexcept {
  return std::string_view(href_).substr(path_begin_, path_end_ - path_begin_);
}

std::optional<std::string_view> Url::query() const noexcept {
  if (query_begin_ == npos) return std::nullopt;
  const std::uint32_t end =
      fragment_begin_ == npos ? static_cast<std::uint32_t>(href_.size()) : fragment_begin_ - 1;
  return std::string_view(href_).substr(query_begin_, end - query_begin_);
}

std::optional<std::string_view> Url::fragment() const noexcept {
  if (fragment_begin_ == npos) return std::nullopt;
  return std::string_view(href_).substr(fragment_begin_);
}

std::string Url::origin() const {
  const std::string_view s = scheme();
  if (s == "blob") {
    const auto inner = Url::parse(pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";  // a file URL inside has an opaque origin too
  }
  if (s == "ftp" || s == "http" || s == "https" || s == "ws" || s == "wss") {
    std::string origin(s);
    origin += "://";
    origin += host_and_port();
    return origin;
  }
  return "null";
}

std::string Url::protocol() const {
  std::string result(scheme());
  result += ':';
  return result;
}

std::string Url::host_and_port() const {
  std::string result(host_text());
  if (port_) {
    result += ':';
    result += std::to_string(*port_);
  }
  return result;
}

std::string Url::hostname() const {
  return std::string(host_text());
}

std::string Url::port_text() const {
  return port_ ? std::to_string(*port_) : std::string();
}

std::string Url::search() const {
  const auto q = query();
  if (!q || q->empty()) return {};
  std::string result = "?";
  result += *q;
  return result;
}

std::string Url::hash() const {
  const auto f = fragment();
  if (!f || f->empty()) return {};
  std::string result = "#";
  result += *f;
  return result;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) noexcept {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) noexcept {
  // Asked several times for every URL; the length sorts out most schemes at once.
  switch (scheme.size()) {
    case 2:
      return scheme == "ws";
    case 3:
      return scheme == "ftp" || scheme == "wss";
    case 4:
      return scheme == "http" || scheme == "file";
    case 5:
      return scheme == "https";
    default:
      return false;
  }
}

std::optional<std::vector<std::string_view>> get_url_path_segments(const Url& url) {
  if (url.has_opaque_path()) return std::nullopt;
  std::vector<std::string_view> segments;
  std::string_view path = url.pathname();
  while (!path.empty()) {
    path.remove_prefix(1);  // the '/' before each segment
    const auto slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
  }
  return segments;
}

}  // namespace web
