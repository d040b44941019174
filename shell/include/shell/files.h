#pragma once

// Reading a local file whole and replacing one whole: the one way the shell and the application
// do either. Pure: callable from any thread.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "shell/error.h"

namespace shell {

// 1 MiB: far above any of the small files kept by the shell and the application (configuration,
// last address, window state). A larger file is no such file, so it counts as unreadable rather
// than being read into memory.
inline constexpr std::size_t small_file_limit = std::size_t{1} << 20;

// The bytes of the regular file at path. Anything else there (a FIFO, a device, a folder), a
// file over the limit, or a failure to open or read it is an error. The file is opened without
// blocking, so a FIFO or a device that nobody writes to cannot hold the caller. A file that
// reports no size (as those under /proc do) is read to its end.
std::expected<std::string, Error> read_file(const std::string& path,
                                            std::size_t limit = small_file_limit);

// How write_file_atomically treats what a rename cannot replace.
struct AtomicWrite {
  // The new file's data reaches the disk before it takes the old one's name, so that a crash
  // leaves the old file or the new one, never an empty one. Costs a wait on the disk.
  bool sync = true;
  // What is not a plain file (a device, a pipe), and a plain file in a folder that takes no new
  // files, is truncated and written in place instead: the path names something the user chose.
  // Without it, such a path is replaced by a plain file, or the write fails with the system's
  // error.
  bool in_place_otherwise = false;
};

// Makes bytes the whole content of the file at path, creating it (mode 0666 before the umask) or
// replacing it. The bytes go to a new file beside it, which then takes its name, so that a reader
// sees the old content or the new, and a write that fails (a full disk, a size limit) leaves the
// old file as it was and nothing else behind; a process killed meanwhile leaves nothing where the
// file system can make a file without a name, and elsewhere a hidden temporary that the next
// write to the same path removes.
// - A file that its permission bits do not let this user write (read-only for them, or another's
//   file they may only read) is left untouched: "Permission denied (os error 13)". The superuser
//   is held to the same bits.
// - A file with other hard links is truncated and written in place, so that every name sees the
//   new content; a write that fails part way then leaves what it wrote.
// - A replaced file keeps its permission bits. A symbolic link keeps pointing where it did: the
//   file it names is replaced, or created when it does not exist yet.
// The folder must exist. The error is the system's, "{message} (os error {number})".
std::expected<void, Error> write_file_atomically(const std::string& path, std::string_view bytes,
                                                 AtomicWrite how = {});

}  // namespace shell
