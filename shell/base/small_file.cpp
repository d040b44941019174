#include "shell/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "shell/paths.h"

namespace shell {
namespace {

// Closes the descriptor on every way out.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

std::unexpected<Error> too_large(std::size_t limit) {
  return std::unexpected(Error{"the file is larger than " + std::to_string(limit) + " bytes"});
}

}  // namespace

std::expected<std::string, Error> read_small_file(const std::string& path, std::size_t limit) {
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) return std::unexpected(os_error(errno));
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return std::unexpected(os_error(errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected(Error{"not a regular file"});
  if (info.st_size < 0 || static_cast<std::size_t>(info.st_size) > limit) return too_large(limit);

  // The file may grow while it is read: one byte more than the limit tells that it did.
  std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() > limit) return too_large(limit);
      bytes.resize(std::min(limit + 1, bytes.size() * 2));
    }
    ssize_t n = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > limit) return too_large(limit);
  bytes.resize(filled);
  return bytes;
}

}  // namespace shell
