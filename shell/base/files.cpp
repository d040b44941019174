#include "shell/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <random>
#include <utility>

#include "shell/paths.h"

namespace shell {
namespace {

// Closes the descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&&) = delete;

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  // A close can report the failure of a write that the system had deferred.
  std::expected<void, Error> close() noexcept {
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return std::unexpected(os_error(errno));
    return {};
  }

 private:
  int fd_;
};

std::unexpected<Error> last_os_error() { return std::unexpected(os_error(errno)); }

std::unexpected<Error> too_large(std::size_t limit) {
  return std::unexpected(Error{"the file is larger than " + std::to_string(limit) + " bytes"});
}

std::expected<void, Error> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// For what a rename cannot replace: truncate and write.
std::expected<void, Error> write_in_place(const std::string& path, std::string_view bytes) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file) return last_os_error();
  auto written = write_all(file.get(), bytes);
  auto closed = file.close();
  return written ? closed : written;
}

// A new, empty file beside target, named after it and hidden, so that the rename stays within
// one file system and a file manager does not show it meanwhile. Its mode is 0666 before the
// umask, as a newly created file's would be. The error is the system's number.
std::expected<std::pair<FileDescriptor, std::string>, int> create_beside(
    const std::string& target) {
  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix(6, 'x');
    for (char& c : suffix) c = letters[pick(random)];
    std::string temporary = folder + "." + name + "." + suffix;
    FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file) return std::pair{std::move(file), std::move(temporary)};
    if (errno != EEXIST) return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

// Where the bytes must end up: the file a symbolic link names, else the path itself.
std::string replaced_file(const std::string& path) {
  char resolved[PATH_MAX];
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
      ::realpath(path.c_str(), resolved)) {
    return resolved;
  }
  return path;
}

}  // namespace

std::expected<std::string, Error> read_file(const std::string& path, std::size_t limit) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) return last_os_error();
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return last_os_error();
  if (!S_ISREG(info.st_mode)) return std::unexpected(Error{"not a regular file"});
  if (info.st_size < 0 || static_cast<std::size_t>(info.st_size) > limit) return too_large(limit);

  std::string bytes;
  // One byte more than the limit must fit, to tell a file that grew while it was read.
  limit = std::min(limit, bytes.max_size() - 1);
  // A file that grows while it is read, or that reports no size, is read on past its size.
  bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() > limit) return too_large(limit);
      const std::size_t doubled = bytes.size() > limit / 2 ? limit + 1 : bytes.size() * 2;
      bytes.resize(std::min(limit + 1, std::max<std::size_t>(doubled, 4096)));
    }
    ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > limit) return too_large(limit);
  bytes.resize(filled);
  return bytes;
}

std::expected<void, Error> write_file_atomically(const std::string& path, std::string_view bytes,
                                                 AtomicWrite how) {
  const std::string target = replaced_file(path);
  struct stat existing {};
  std::optional<mode_t> old_mode;
  if (::lstat(target.c_str(), &existing) == 0) {
    if (S_ISREG(existing.st_mode)) {
      old_mode = existing.st_mode & 07777;
    } else if (how.in_place_otherwise) {
      return write_in_place(path, bytes);
    }
  } else if (errno != ENOENT) {
    return last_os_error();
  } else if (target != path && how.in_place_otherwise) {
    return write_in_place(path, bytes);  // a link to nothing yet: create what it names
  }

  auto created = create_beside(target);
  if (!created) {
    // A file that may be written in a folder that takes no new files can only be rewritten.
    if (how.in_place_otherwise && old_mode &&
        (created.error() == EACCES || created.error() == EPERM)) {
      return write_in_place(path, bytes);
    }
    return std::unexpected(os_error(created.error()));
  }
  auto& [file, temporary] = *created;
  auto written = write_all(file.get(), bytes);
  if (written && old_mode) (void)::fchmod(file.get(), *old_mode);
  if (written && how.sync && ::fsync(file.get()) != 0) written = last_os_error();
  if (auto closed = file.close(); !closed && written) written = closed;
  if (written && ::rename(temporary.c_str(), target.c_str()) != 0) written = last_os_error();
  if (!written) ::unlink(temporary.c_str());
  return written;
}

}  // namespace shell
