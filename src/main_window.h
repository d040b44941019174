#pragma once

// The application's one window, "main", and the connect thread that follows it.

#include <expected>

#include "shell/app.h"
#include "start_url.h"

namespace torvale {

std::expected<void, shell::Error> setup_main_window(shell::App& app, StartAddress start);

}  // namespace torvale
