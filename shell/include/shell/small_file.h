#pragma once

// Reading the small local files that the shell and the application keep (configuration, last
// address, window state) whole, without ever waiting on them. Pure: callable from any thread.

#include <cstddef>
#include <expected>
#include <string>

#include "shell/error.h"

namespace shell {

// 1 MiB: far above any file these readers are meant for. A larger file is no such file, so it
// counts as unreadable rather than being read into memory.
inline constexpr std::size_t small_file_limit = std::size_t{1} << 20;

// The bytes of the regular file at path. Anything else there (a FIFO, a device, a folder), a
// file over the limit, or a failure to open or read it is an error. The file is opened without
// blocking, so a FIFO or a device that nobody writes to cannot hold the caller.
std::expected<std::string, Error> read_small_file(const std::string& path,
                                                  std::size_t limit = small_file_limit);

}  // namespace shell
