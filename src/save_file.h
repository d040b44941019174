#pragma once

// Writing the file that a person chose in a save dialog.

#include <expected>
#include <string>
#include <string_view>

namespace torvale {

// Writes bytes as the whole content of the file at path, creating it (mode 0666 before the
// umask) or replacing it. The bytes go to a new file beside it first, which is then renamed over
// the old one, so a write that fails (a full disk, a size limit) leaves an existing file as it
// was and no half-written file behind. A replaced file keeps its permission bits, and a symbolic
// link keeps pointing where it did: the file it points to is replaced. Files that are not plain
// files (a device, a pipe) are written in place, as is a file in a folder that takes no new
// files. The error is the operating system's text, "{message} (os error {number})".
std::expected<void, std::string> write_whole_file(const std::string& path, std::string_view bytes);

}  // namespace torvale
