#include "downloads.h"

#include <sys/stat.h>

#include <climits>

#include "client_paths.h"
#include "shell/opener.h"
#include "shell/paths.h"

namespace torvale {

std::string download_file_name(const web::Url& url) {
  auto segments = web::get_url_path_segments(url);
  if (segments && !segments->empty() && !segments->back().empty()) {
    return std::string(segments->back());
  }
  return "download";
}

std::string free_download_path(const std::string& folder, const std::string& name,
                               const std::function<bool(const std::string&)>& exists) {
  std::string path = shell::join_path(folder, name);
  if (!exists(path)) return path;
  // The number goes before the extension; a leading dot starts a name, not an extension.
  auto dot = name.rfind('.');
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  const std::string stem = name.substr(0, dot), extension = name.substr(dot);
  for (unsigned n = 1;; ++n) {
    path = shell::join_path(folder, stem + " (" + std::to_string(n) + ")" + extension);
    if (!exists(path)) return path;
  }
}

namespace {

bool path_exists(const std::string& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0;
}

bool on_download_requested(shell::DownloadRequest& request) {
  auto url = web::Url::parse(request.url);
  const std::string name = url ? download_file_name(*url) : "download";
  const std::string folder = downloads_folder();
  // A missing Downloads folder would make every download fail without a sign.
  (void)shell::create_dir_all(folder);
  // A taken name gets a number instead of failing silently and keeping the old file.
  request.destination = free_download_path(folder, name, path_exists);
  return true;
}

void on_download_finished(const shell::DownloadFinished& finished) {
  if (finished.path.empty() || !finished.success) return;
  char resolved[PATH_MAX];
  if (!::realpath(finished.path.c_str(), resolved)) return;
  shell::reveal_items_in_dir({resolved}, [](std::expected<void, shell::Error>) {});
}

}  // namespace

shell::DownloadHook make_download_hook(shell::App&) {
  return {on_download_requested, on_download_finished};
}

}  // namespace torvale
