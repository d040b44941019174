#pragma once

// Writing the file that a person chose in a save dialog.

#include <expected>
#include <string>
#include <string_view>

namespace torvale {

// Writes bytes as the whole content of the file at path, as shell::write_file_atomically does
// (a file the person may not write is left untouched, a file with other hard links is written in
// place, a replaced file keeps its permission bits, a symbolic link keeps pointing where it did,
// and a failed write leaves the old file). What a rename cannot replace (a device, a pipe, a file
// in a folder that takes no new files) is written in place. The error is the operating system's
// text, "{message} (os error {number})".
std::expected<void, std::string> write_whole_file(const std::string& path, std::string_view bytes);

}  // namespace torvale
