#pragma once

// The application's one window, "main", and the connect thread that follows it.

#include <expected>
#include <string>

#include "shell/app.h"

namespace torvale {

inline constexpr std::string_view MAIN_WINDOW = "main";

std::expected<void, shell::Error> setup_main_window(shell::App& app, std::string start_url,
                                                    std::string connect_url);

// Body of the connect thread: waits 150 ms, then connects to the site.
void connect_after_delay(shell::App& app, std::string start_url);

// The web-view data folder: the application data folder joined with "webview", else HOME joined
// with ".local/share/com.kelmora.torvale/webview".
std::string webview_data_folder();

}  // namespace torvale
