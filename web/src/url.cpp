// Url: parsing entry point, serialisation into href, and the component getters.

#include <algorithm>
#include <charconv>
#include <cstring>

#include "url_internal.h"

namespace web {

namespace {

// Parsing reuses one record per thread, so that its strings keep their capacity from one URL to
// the next and a parse allocates little more than the result itself.
url_detail::UrlRecord& thread_record() {
  thread_local url_detail::UrlRecord record;
  return record;
}

url_detail::UrlRecord& scratch_record() {
  url_detail::UrlRecord& record = thread_record();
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
  char port[8];
  const std::size_t port_size =
      r.port ? static_cast<std::size_t>(std::to_chars(port, port + sizeof port, *r.port).ptr - port)
             : 0;
  // Without "/." a path whose first segment is empty would read back as a host.
  const bool path_guard =
      !r.host && !r.opaque_path && r.path_segments > 1 && r.path.starts_with("//");

  std::size_t size = r.scheme.size() + 1 + r.path.size();
  if (r.host) {
    size += 2 + r.username.size() + r.host->text.size();
    if (!r.password.empty()) size += 1 + r.password.size();
    if (r.includes_credentials()) size += 1;
    if (r.port) size += 1 + port_size;
  }
  if (path_guard) size += 2;
  if (r.has_query) size += 1 + r.query.size();
  if (r.has_fragment) size += 1 + r.fragment.size();
  if (size > max_href) return std::unexpected(Error{"URL too long"});

  // Every component is copied once, into a buffer of the final size.
  Url url;
  url.href_.resize_and_overwrite(size, [&](char* begin, std::size_t) {
    char* p = begin;
    auto put = [&p](std::string_view text) {
      std::memcpy(p, text.data(), text.size());
      p += text.size();
    };
    auto here = [&p, begin] { return static_cast<std::uint32_t>(p - begin); };
    put(r.scheme);
    url.scheme_end_ = here();
    *p++ = ':';
    if (r.host) {
      put("//");
      url.username_begin_ = here();
      put(r.username);
      url.username_end_ = here();
      if (!r.password.empty()) *p++ = ':';
      url.password_begin_ = here();
      put(r.password);
      url.password_end_ = here();
      if (r.includes_credentials()) *p++ = '@';
      url.host_begin_ = here();
      put(r.host->text);
      url.host_end_ = here();
      if (r.port) {
        *p++ = ':';
        put(std::string_view(port, port_size));
      }
    } else {
      url.username_begin_ = url.username_end_ = url.password_begin_ = url.password_end_ =
          url.host_begin_ = url.host_end_ = here();
    }
    if (path_guard) put("/.");
    url.path_begin_ = here();
    put(r.path);
    url.path_end_ = here();
    if (r.has_query) {
      *p++ = '?';
      url.query_begin_ = here();
      put(r.query);
    }
    if (r.has_fragment) {
      *p++ = '#';
      url.fragment_begin_ = here();
      put(r.fragment);
    }
    return static_cast<std::size_t>(p - begin);
  });
  if (r.host) url.host_kind_ = r.host->kind;
  url.port_ = r.port;
  url.special_ = is_special_scheme(r.scheme);
  url.opaque_path_ = r.opaque_path;
  return url;
}

std::expected<Url, Error> Url::parse(std::string_view input, const Url* base) {
  // The plain reading clears the record only when it hands it on.
  url_detail::UrlRecord& record = thread_record();
  url_detail::Resume resume;
  if (auto url = UrlBuilder::parse_plain(input, record, resume)) return std::move(*url);
  return UrlBuilder::parse_full(input, base, record, resume);
}

std::expected<Url, Error> UrlBuilder::parse_full(std::string_view input, const Url* base) {
  return parse_full(input, base, scratch_record(), {});
}

std::expected<Url, Error> UrlBuilder::parse_full(std::string_view input, const Url* base,
                                                 url_detail::UrlRecord& record,
                                                 url_detail::Resume resume) {
  // One scan settles the common case, ASCII without controls, for both the UTF-8 repair and the
  // parser's look for tabs and newlines. What the plain reading took is such text already.
  const std::string_view unread = input.substr(resume.pointer);
  const bool printable = url_detail::is_printable_ascii(unread);
  std::optional<std::string> repaired = printable ? std::nullopt : url_detail::repair_utf8(unread);
  if (repaired && resume.pointer > 0) repaired->insert(0, input.substr(0, resume.pointer));
  const char* reason = url_detail::basic_parse(repaired ? *repaired : input, base, record,
                                               std::nullopt, printable, resume);
  std::expected<Url, Error> result = reason ? std::unexpected(Error{reason}) : build(record);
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

std::optional<Host> Url::host() const {
  if (!host_kind_) return std::nullopt;
  return Host{*host_kind_, std::string(host_text())};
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
