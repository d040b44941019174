#pragma once

// Where the client finds and keeps its files. Callable from any thread.
//
// Two rules for the home folder meet here. The client's own paths (the configuration file, the
// last-address file, the Downloads folder and the fallback of the web-view data folder) take HOME
// exactly as it is set: an empty HOME joins into a path relative to the working folder, and an
// unset HOME means no home. The shell's folder lookups (shell::home_dir and the application data
// folder) instead pass over an empty HOME and fall back to the user database's home folder.

#include <optional>
#include <string>
#include <string_view>

namespace torvale {

// HOME as raw bytes, empty or not; nothing when it is unset.
std::optional<std::string> home_as_set();

// The configuration file below home (HOME as set).
std::string config_file_path(std::string_view home);

// The last-address file: HOME joined with ".config/torvale/last_url"; nothing when HOME is unset.
std::optional<std::string> last_url_path();

// Where the web engine's downloads go: HOME joined with "Downloads", or the working folder when
// HOME is unset.
std::string downloads_folder();

// The web-view data folder: the application data folder joined with "webview", else HOME (empty
// when unset) joined with ".local/share/com.kelmora.torvale/webview".
std::string webview_data_folder();

}  // namespace torvale
