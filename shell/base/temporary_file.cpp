#include "base/temporary_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <random>
#include <string_view>

namespace shell {

int FileDescriptor::close() noexcept {
  int fd = std::exchange(fd_, -1);
  return ::close(fd) == 0 ? 0 : errno;
}

void FileDescriptor::close_quietly() noexcept {
  (void)::close(std::exchange(fd_, -1));
}

namespace {

constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t suffix_length = 6;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_temporary_suffix(std::string_view suffix) {
  return suffix.size() == suffix_length &&
         std::ranges::all_of(suffix, [](char c) { return letters.find(c) != letters.npos; }) &&
         std::ranges::any_of(suffix, is_digit) && !std::ranges::all_of(suffix, is_digit);
}

std::string random_suffix() {
  thread_local std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
  std::string suffix(suffix_length, 'x');
  do {
    for (char& c : suffix) c = letters[pick(random)];
  } while (!is_temporary_suffix(suffix));
  return suffix;
}

struct Place {
  std::string folder;  // "" for the working folder, else ending in "/"
  std::string name;
};

Place place_of(const std::string& target) {
  const auto slash = target.rfind('/');
  if (slash == std::string::npos) return {"", target};
  return {target.substr(0, slash + 1), target.substr(slash + 1)};
}

std::string temporary_name(const Place& place) {
  return place.folder + "." + place.name + "." + random_suffix();
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the name still stands for the open file: a sweep of another process may have taken it
// between its creation and its lock.
bool still_named(int fd, const std::string& path) {
  struct stat open {
  }, named{};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && same_file(open, named);
}

int lock(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Linking an unnamed file into a folder goes through its entry under /proc.
std::string proc_path(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

bool can_link_unnamed_files() {
  static const bool proc = ::access("/proc/self/fd", X_OK) == 0;
  return proc;
}

}  // namespace

std::expected<TemporaryFile, int> create_named_temporary_beside(const std::string& target) {
  const Place place = place_of(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = temporary_name(place);
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file) {
      if (errno == EEXIST) continue;
      return std::unexpected(errno);
    }
    if (int error = lock(file.get())) {
      ::unlink(path.c_str());
      return std::unexpected(error);
    }
    if (still_named(file.get(), path)) return TemporaryFile{std::move(file), std::move(path)};
  }
  return std::unexpected(EEXIST);
}

std::expected<TemporaryFile, int> create_temporary_beside(const std::string& target) {
  if (!can_link_unnamed_files()) return create_named_temporary_beside(target);
  const Place place = place_of(target);
  const std::string folder = place.folder.empty() ? "." : place.folder;
  FileDescriptor file(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (!file) {
    // The file system, or a kernel older than unnamed files (which reads the flag as a request
    // to open the folder), cannot make one.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
      return create_named_temporary_beside(target);
    }
    return std::unexpected(errno);
  }
  if (int error = lock(file.get())) return std::unexpected(error);
  return TemporaryFile{std::move(file), {}};
}

std::expected<void, int> put_in_place(TemporaryFile& temporary, const std::string& target) {
  if (temporary.path.empty()) {
    const std::string source = proc_path(temporary.file.get());
    // Nothing at the target yet: the file takes its name at once.
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return {};
    }
    if (errno != EEXIST) return std::unexpected(errno);
    // A rename alone replaces a file whole, and it needs a name to rename: one beside, held
    // only for that moment.
    const Place place = place_of(target);
    for (int attempt = 0; temporary.path.empty(); ++attempt) {
      std::string path = temporary_name(place);
      if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporary.path = std::move(path);
      } else if (errno != EEXIST || attempt == 100) {
        return std::unexpected(errno);
      }
    }
  }
  if (::rename(temporary.path.c_str(), target.c_str()) != 0) return std::unexpected(errno);
  temporary.path.clear();
  return {};
}

void discard(TemporaryFile& temporary) {
  if (!temporary.path.empty()) ::unlink(temporary.path.c_str());
  temporary.path.clear();
}

void remove_stale_temporaries(const std::string& target) {
  const Place place = place_of(target);
  const std::string prefix = "." + place.name + ".";
  const std::string folder = place.folder.empty() ? "." : place.folder;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), &::closedir);
  if (!listing) return;
  const int dir = ::dirfd(listing.get());
  const uid_t me = ::geteuid();
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || !is_temporary_suffix(name.substr(prefix.size()))) continue;
    // Looked at before it is opened: opening a device or a pipe can have effects of its own.
    struct stat seen {};
    if (::fstatat(dir, entry->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
        seen.st_uid != me || seen.st_nlink != 1) {
      continue;
    }
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    FileDescriptor file(::openat(dir, entry->d_name, O_RDONLY | flags));
    if (!file) file = FileDescriptor(::openat(dir, entry->d_name, O_WRONLY | flags));
    struct stat opened {};
    if (!file || ::fstat(file.get(), &opened) != 0 || !same_file(seen, opened)) continue;
    // A write in progress holds its temporary locked until the file is in place.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat now {};
    if (::fstatat(dir, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, opened)) {
      ::unlinkat(dir, entry->d_name, 0);
    }
  }
}

}  // namespace shell
