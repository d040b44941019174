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

}  // namespace torvale
