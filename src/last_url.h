#pragma once

// The last-address file: the address that a page of the site last reported, so that the next
// start can reopen it. Its path is last_url_path (client_paths.h). Callable from any thread;
// nothing here reports an error.

#include <optional>
#include <string>
#include <string_view>

namespace torvale {

// Writes an http or https address, unchanged and followed by a line feed, as the whole file;
// anything else leaves the file as it was.
void persist_last_url(std::string_view url);

// The file's bytes as they are, or nothing when there is no path or it cannot be read.
std::optional<std::string> read_last_url_file();

}  // namespace torvale
