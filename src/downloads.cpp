#include "downloads.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <utility>

#include "client_paths.h"
#include "shell/app_context.h"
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

namespace {

// The name split before its extension, at the last dot; a leading dot starts a name, not an
// extension.
std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) dot = name.size();
  return {name.substr(0, dot), name.substr(dot)};
}

// The first `size` bytes of `text`, fewer where that would split a UTF-8 character. Bytes that
// are no UTF-8 there are cut where the size falls.
std::string_view utf8_prefix(std::string_view text, std::size_t size) {
  if (size >= text.size()) return text;
  auto continues = [&](std::size_t at) {
    return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  };
  std::size_t cut = size;
  // A character takes at most four bytes, so at most three continue it.
  for (int steps = 0; steps < 3 && cut > 0 && continues(cut); ++steps) --cut;
  return text.substr(0, continues(cut) ? size : cut);
}

// The name with `tag` before its extension, its stem cut where the whole would not fit.
std::string tagged_name(std::string_view name, std::string_view tag) {
  auto [stem, extension] = split_extension(name);
  if (name.size() + tag.size() > max_download_name_bytes &&
      extension.size() + tag.size() > max_download_name_bytes / 2) {
    // A part after the dot this long names no file type worth keeping: the name is cut whole.
    stem = name;
    extension = {};
  }
  const std::size_t room = max_download_name_bytes - tag.size() - extension.size();
  std::string out(utf8_prefix(stem, room));
  out += tag;
  out += extension;
  return out;
}

}  // namespace

std::string fit_download_name(std::string_view name) {
  return tagged_name(name, "");
}

std::string free_download_path(const std::string& folder, const std::string& name,
                               const std::function<bool(const std::string&)>& exists) {
  // A name the file system cannot hold would make the download fail; it is cut to fit.
  std::string path = shell::join_path(folder, fit_download_name(name));
  if (!exists(path)) return path;
  // The number goes before the extension and is never cut off.
  for (unsigned n = 1;; ++n) {
    path = shell::join_path(folder, tagged_name(name, " (" + std::to_string(n) + ")"));
    if (!exists(path)) return path;
  }
}

std::string address_for_log(const std::string& address) {
  auto url = web::Url::parse(address);
  if (!url) return address;
  std::string text = url->href();
  if (url->username().empty() && url->password().empty()) return text;
  // The serialised user name and password hold no '@' of their own, so the first one after the
  // scheme's "//" ends them.
  const std::size_t start = url->scheme().size() + 3;
  const std::size_t at = text.find('@', start);
  if (at != std::string::npos) text.erase(start, at + 1 - start);
  return text;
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

void on_download_finished(const std::string& log_prefix, const shell::DownloadFinished& finished) {
  if (!finished.success) {
    // Otherwise a download that failed would leave no trace at all.
    std::fprintf(stderr, "%s: download of %s failed: %s\n", log_prefix.c_str(),
                 address_for_log(finished.url).c_str(), finished.error.c_str());
    return;
  }
  if (finished.path.empty()) return;
  char resolved[PATH_MAX];
  if (!::realpath(finished.path.c_str(), resolved)) return;
  shell::reveal_items_in_dir({resolved}, [](std::expected<void, shell::Error>) {});
}

}  // namespace

shell::DownloadHook make_download_hook(shell::App& app) {
  return {on_download_requested,
          [log_prefix = app.context().names.log_prefix](const shell::DownloadFinished& finished) {
            on_download_finished(log_prefix, finished);
          }};
}

}  // namespace torvale
