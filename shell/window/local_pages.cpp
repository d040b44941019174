#include "window/local_pages.h"

#include <array>
#include <utility>

#include "shell/app.h"
#include "web/percent.h"
#include "web/url.h"

namespace shell {
std::string_view content_type_for(std::string_view path) noexcept {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/vnd.microsoft.icon"},
      {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},
  }};
  for (auto [ext, type] : types) {
    if (path.ends_with(ext)) return type;
  }
  return "application/octet-stream";
}

std::expected<LocalPage, std::string> serve_local_page(const PageProvider& pages,
                                                       std::string_view scheme,
                                                       std::string_view uri) {
  auto url = web::Url::parse(uri);
  if (!url || url->scheme() != scheme) return std::unexpected("not a local page address");
  if (url->host_text() != "localhost") return std::unexpected("unknown local host");
  std::string path = web::percent_decode(url->pathname());
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";
  const std::array<std::string, 4> candidates{path, path + ".html", path + "/index.html",
                                              "index.html"};
  for (const auto& candidate : candidates) {
    if (auto body = pages.get("/" + candidate)) {
      std::string type(content_type_for(candidate));
      if (type.starts_with("text/") || type == "application/json" || type == "image/svg+xml") {
        type += ";charset=utf-8";
      }
      return LocalPage{std::move(*body), std::move(type)};
    }
  }
  return std::unexpected("page not found: " + path);
}

}  // namespace shell
