#include "shell/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "base/temporary_file.h"
#include "shell/paths.h"

namespace shell {
namespace {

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

// Truncate and write: for a file that other names share, and what a rename cannot replace.
std::expected<void, Error> write_in_place(const std::string& path, std::string_view bytes) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file) return last_os_error();
  auto written = write_all(file.get(), bytes);
  if (int error = file.close(); error && written) return std::unexpected(os_error(error));
  return written;
}

// Where the bytes must end up: the file that a chain of symbolic links names, also one that does
// not exist yet, else the path itself. The error is the system's number.
std::expected<std::string, int> follow_links(std::string path) {
  // As many links as the system itself follows in one path.
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return path;  // what the links lead to is to be created
      return std::unexpected(errno);
    }
    if (!S_ISLNK(info.st_mode)) return path;
    std::string link(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length < 0) return std::unexpected(errno);
    if (static_cast<std::size_t>(length) == link.size()) return std::unexpected(ENAMETOOLONG);
    link.resize(static_cast<std::size_t>(length));
    if (!link.starts_with('/')) {
      const auto slash = path.rfind('/');
      if (slash != std::string::npos) link.insert(0, path, 0, slash + 1);
    }
    path = std::move(link);
  }
  return std::unexpected(ELOOP);
}

bool in_group(gid_t group) {
  if (group == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int filled = ::getgroups(count, groups.data());
  return filled > 0 && std::ranges::find(groups.begin(), groups.begin() + filled, group) !=
                           groups.begin() + filled;
}

// Whether the file's permission bits let this user write it: the owner's bits for its owner, the
// group's for a member of its group, the others' for anyone else. The superuser is held to the
// same bits: a file that its permissions mark read-only for them is not replaced behind that
// mark, although the system would let them write it.
bool person_may_write(const struct stat& file) {
  if (file.st_uid == ::geteuid()) return file.st_mode & S_IWUSR;
  if (in_group(file.st_gid)) return file.st_mode & S_IWGRP;
  return file.st_mode & S_IWOTH;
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
  auto followed = follow_links(path);
  if (!followed) return std::unexpected(os_error(followed.error()));
  const std::string& target = *followed;
  struct stat existing {};
  std::optional<mode_t> old_mode;
  if (::lstat(target.c_str(), &existing) == 0) {
    if (!person_may_write(existing)) return std::unexpected(os_error(EACCES));
    // A rename would leave the other names with the old content.
    if (S_ISREG(existing.st_mode) && existing.st_nlink > 1) return write_in_place(target, bytes);
    if (S_ISREG(existing.st_mode)) {
      old_mode = existing.st_mode & 07777;
    } else if (how.in_place_otherwise) {
      return write_in_place(target, bytes);
    }
  } else if (errno != ENOENT) {
    return last_os_error();
  }

  remove_stale_temporaries(target);
  auto created = create_temporary_beside(target);
  if (!created) {
    // A file that may be written in a folder that takes no new files can only be rewritten.
    if (how.in_place_otherwise && old_mode &&
        (created.error() == EACCES || created.error() == EPERM)) {
      return write_in_place(target, bytes);
    }
    return std::unexpected(os_error(created.error()));
  }
  TemporaryFile& temporary = *created;
  auto written = write_all(temporary.file.get(), bytes);
  if (written && old_mode) (void)::fchmod(temporary.file.get(), *old_mode);
  if (written && how.sync && ::fsync(temporary.file.get()) != 0) written = last_os_error();
  if (written) {
    if (auto placed = put_in_place(temporary, target); !placed) {
      written = std::unexpected(os_error(placed.error()));
    }
  }
  discard(temporary);
  if (int error = temporary.file.close(); error && written) return std::unexpected(os_error(error));
  return written;
}

}  // namespace shell
