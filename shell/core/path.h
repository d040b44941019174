#pragma once

// Path texts for the page's `path` group: lexical operations on POSIX paths (nothing here looks
// at the file system) and the base folders of the XDG rules. Pure; callable from any thread.
//
// The lexical operations follow the semantics web developers know from the POSIX flavour of
// Node's path module: "" normalises to ".", ".." above the root of an absolute path is dropped,
// and normalize and join keep a trailing "/".

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/error.h"
#include "shell/paths.h"

namespace shell::core {

std::string normalize_path(std::string_view path);
// The non-empty parts joined with "/" and normalised; "." when every part is empty.
std::string join_paths(std::span<const std::string> parts);
// The parts from right to left until one is absolute, on top of cwd when none is; normalised,
// without a trailing "/".
std::string resolve_paths(std::span<const std::string> parts, std::string_view cwd);
std::string path_dirname(std::string_view path);
// The last segment; with suffix, less that suffix unless it is the whole segment.
std::string path_basename(std::string_view path, std::string_view suffix = {});
// From the last "." of the last segment on; "" when that segment has no "." after its leading
// dots.
std::string path_extname(std::string_view path);
bool path_is_absolute(std::string_view path) noexcept;

// The names resolve_directory takes, such as "app-data" or "download"; see the README.
bool is_base_directory_name(std::string_view name) noexcept;
// The folder named, for an application identifier. Base folders use their XDG variable when it
// holds an absolute path, else their place in the home folder (xdg_base_dir, so HOME follows
// home_dir: an empty one is passed over); the user folders (desktop, download, ...) come from
// user-dirs.dirs in the configuration folder.
std::expected<std::string, Error> resolve_base_directory(std::string_view name,
                                                         std::string_view identifier,
                                                         const EnvLookup& env);

}  // namespace shell::core
