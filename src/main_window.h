#pragma once

// The application's one window, "main", and the connect thread that follows it.

#include <expected>

#include "shell/app.h"
#include "start_url.h"

namespace torvale {

// The setup step: reads the app's StartAddress.
std::expected<void, shell::Error> setup_main_window(shell::App& app);

}  // namespace torvale
