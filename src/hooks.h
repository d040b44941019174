#pragma once

// The hooks of window "main": web-view policy (navigation, new windows, page loads, downloads)
// and window policy (close requests).

#include "shell/app.h"
#include "web/url.h"

namespace torvale {

void install_window_hooks(shell::App& app, shell::WindowConfig& config, const web::Url& start);
void install_close_handler(shell::App& app, const shell::Window& window);

}  // namespace torvale
