#include "last_url.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "client_paths.h"
#include "shell/paths.h"
#include "shell/small_file.h"
#include "web/url.h"

namespace torvale {
namespace {

std::string parent_path(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The file is written beside itself and renamed into place, so that the connect thread, which
// may read it at any moment, sees either the old address or the new one, never a part.
void replace_file(const std::string& path, std::string_view bytes) {
  static std::atomic<unsigned> serial{0};
  const std::string temp = path + ".tmp-" + std::to_string(::getpid()) + "-" +
                           std::to_string(serial.fetch_add(1));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return;
  bool written = write_all(fd, bytes);
  if (::close(fd) != 0) written = false;
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) ::unlink(temp.c_str());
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
  replace_file(*path, content);
}

std::optional<std::string> read_last_url_file() {
  auto path = last_url_path();
  if (!path) return std::nullopt;
  // The connect thread reads it: a FIFO or a huge file in its place must not stall the connect.
  auto bytes = shell::read_small_file(*path);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace torvale
