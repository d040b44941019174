#pragma once

// The folders an application keeps its files in, on the XDG rules, and the file operations the
// shell and its plug-ins share. Pure: callable from any thread.
//
// Every home and XDG folder of the program is worked out here, by one of two rules for HOME:
// - home_as_set: HOME exactly as it is set. An empty HOME joins into a path relative to the
//   working folder; an unset HOME means no home.
// - home_dir: HOME when it is set and not empty, else the user database's home folder. The XDG
//   folders (xdg_base_dir, app_data_dir, app_config_dir) and the page's folder lookups build on
//   this one.
// Which file follows which rule is written beside the file's path where it is made (the
// client's paths, the window-state file).

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/error.h"

namespace shell {

// Reads an environment variable; nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
EnvLookup process_environment();

// HOME as raw bytes, empty or not; nothing when it is unset.
std::optional<std::string> home_as_set(const EnvLookup& env = process_environment());
// HOME when it is set and not empty, else the user database's entry. An empty HOME names no
// folder: taken as it is, it would put every folder at the root of the file system.
std::optional<std::string> home_dir(const EnvLookup& env = process_environment());
// The home folder of the process's user in the user database, whatever HOME says.
std::optional<std::string> user_database_home();

// The XDG base folder: the variable when it holds an absolute path (a relative one is invalid),
// else home_dir joined with home_relative; nothing when there is no home either.
std::optional<std::string> xdg_base_dir(std::string_view variable, std::string_view home_relative,
                                        const EnvLookup& env = process_environment());

// $XDG_DATA_HOME (else the home folder's ".local/share") joined with the application
// identifier.
std::expected<std::string, Error> app_data_dir(std::string_view identifier);
// Same for $XDG_CONFIG_HOME and ".config". The window-state file lives here.
std::expected<std::string, Error> app_config_dir(std::string_view identifier);

// Appends rel to base with one "/" between them; none when base is empty or ends in "/", and
// base unchanged when rel is empty.
std::string join_path(std::string_view base, std::string_view rel);

// Creates every missing folder of path from the top down (mode before the umask). An existing
// folder is no error.
std::expected<void, Error> create_dir_all(const std::string& path, unsigned mode = 0777);

// The text of an operating-system error: "{message} (os error {number})".
Error os_error(int number);

}  // namespace shell
