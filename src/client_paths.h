#pragma once

// Where the client finds and keeps its files. Callable from any thread.
//
// The home folder is read by the shell's two rules (shell/paths.h), and each file says here which
// one it follows, so that the difference is chosen, not met by accident:
// - HOME as set (shell::home_as_set): the configuration file, the last-address file and the
//   Downloads folder. An empty HOME joins into a path relative to the working folder; an unset
//   HOME means no home.
// - HOME not empty, else the user database's home (shell::home_dir): the web-view data folder,
//   through the application data folder, and the window-state file, which the window-state
//   plug-in keeps in the application configuration folder. Only when that lookup finds no home at
//   all does the web-view data folder fall back to HOME as set.

#include <optional>
#include <string>
#include <string_view>

namespace torvale {

// The configuration file below home (HOME as set).
std::string config_file_path(std::string_view home);

// The last-address file: HOME as set joined with ".config/torvale/last_url"; nothing when HOME is
// unset.
std::optional<std::string> last_url_path();

// Where the web engine's downloads go: HOME as set joined with "Downloads", or the working folder
// when HOME is unset.
std::string downloads_folder();

// The web-view data folder: the application data folder joined with "webview", else HOME as set
// (empty when unset) joined with ".local/share/com.kelmora.torvale/webview".
std::string webview_data_folder();

}  // namespace torvale
