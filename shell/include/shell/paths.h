#pragma once

// The folders an application keeps its files in, on the XDG rules, and the file operations the
// shell and its plug-ins share. Pure: callable from any thread.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/error.h"

namespace shell {

// The home folder: HOME when it is set and not empty, else the user database's entry.
std::optional<std::string> home_dir();
// The home folder of the process's user in the user database, whatever HOME says.
std::optional<std::string> user_database_home();

// $XDG_DATA_HOME when set and absolute, else the home folder's ".local/share"; joined with the
// application identifier.
std::expected<std::string, Error> app_data_dir(std::string_view identifier);
// Same for $XDG_CONFIG_HOME and ".config".
std::expected<std::string, Error> app_config_dir(std::string_view identifier);

// Creates every missing folder of path from the top down (mode before the umask). An existing
// folder is no error.
std::expected<void, Error> create_dir_all(const std::string& path, unsigned mode = 0777);

// The text of an operating-system error: "{message} (os error {number})".
Error os_error(int number);

}  // namespace shell
