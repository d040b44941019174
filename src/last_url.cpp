#include "last_url.h"

#include "client_paths.h"
#include "shell/files.h"
#include "shell/paths.h"
#include "web/url.h"

namespace torvale {
namespace {

std::string parent_path(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void persist_last_url(std::string_view url) {
  auto parsed = web::Url::parse(url);
  if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) return;
  auto path = last_url_path();
  if (!path) return;
  if (std::string folder = parent_path(*path); !folder.empty()) {
    (void)shell::create_dir_all(folder, 0777);
  }
  std::string content(url);
  content += '\n';
  // Written beside itself and renamed into place, so that the connect thread, which may read it
  // at any moment, sees either the old address or the new one, never a part. No wait on the
  // disk: this runs on the main thread at every page load, and an address lost to a crash is
  // only a start page.
  (void)shell::write_file_atomically(*path, content, {.sync = false});
}

std::optional<std::string> read_last_url_file() {
  auto path = last_url_path();
  if (!path) return std::nullopt;
  // The connect thread reads it: a FIFO or a huge file in its place must not stall the connect.
  auto bytes = shell::read_file(*path);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace torvale
