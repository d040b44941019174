#include "save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <random>

#include "shell/paths.h"

namespace torvale {
namespace {

std::string os_text(int number) { return shell::os_error(number).message; }

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_text(errno));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

// The old way, for what cannot be replaced by a rename: truncate and write.
std::expected<void, std::string> write_in_place(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(os_text(errno));
  auto written = write_all(fd, bytes);
  if (::close(fd) != 0 && written) return std::unexpected(os_text(errno));
  return written;
}

// A new, empty file beside target, named after it and hidden, so that the rename stays within
// one file system. Its mode is 0666 before the umask, as a newly saved file's would be.
std::expected<std::pair<int, std::string>, int> create_beside(const std::string& target) {
  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix(6, 'x');
    for (char& c : suffix) c = letters[pick(random)];
    std::string temporary = folder + "." + name + "." + suffix;
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return std::pair{fd, std::move(temporary)};
    if (errno != EEXIST) return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

// Where the bytes must end up: the file a symbolic link points to, else the path itself.
std::string replaced_file(const std::string& path) {
  char resolved[PATH_MAX];
  struct stat link{};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
      ::realpath(path.c_str(), resolved)) {
    return resolved;
  }
  return path;
}

}  // namespace

std::expected<void, std::string> write_whole_file(const std::string& path, std::string_view bytes) {
  const std::string target = replaced_file(path);
  struct stat existing{};
  std::optional<mode_t> old_mode;
  if (::lstat(target.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) return write_in_place(path, bytes);
    old_mode = existing.st_mode & 07777;
  } else if (errno != ENOENT) {
    return std::unexpected(os_text(errno));
  } else if (target != path) {
    return write_in_place(path, bytes);  // a link to nothing yet: create what it names
  }

  auto created = create_beside(target);
  if (!created) {
    // A file that may be written in a folder that takes no new files can only be rewritten.
    if (old_mode && (created.error() == EACCES || created.error() == EPERM)) {
      return write_in_place(path, bytes);
    }
    return std::unexpected(os_text(created.error()));
  }
  auto [fd, temporary] = std::move(*created);
  auto written = write_all(fd, bytes);
  if (written && old_mode) (void)::fchmod(fd, *old_mode);
  // The data is on the disk before the name points to it, so a crash leaves the old file or the
  // new one, never an empty one.
  if (written && ::fsync(fd) != 0) written = std::unexpected(os_text(errno));
  if (::close(fd) != 0 && written) written = std::unexpected(os_text(errno));
  if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
    written = std::unexpected(os_text(errno));
  }
  if (!written) ::unlink(temporary.c_str());
  return written;
}

}  // namespace torvale
