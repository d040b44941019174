#pragma once

// What window "main" shows after the splash page: the site, the remembered address on it, or the
// connection error.

#include <expected>
#include <string>

#include "shell/app.h"

namespace torvale {

// Callable from any thread; window operations are carried out on the main thread.
std::expected<void, std::string> connect_to_site(shell::App& app, const std::string& start_url);

// The window's web-view hooks (navigation, new window, page load, download).
void install_window_hooks(shell::App& app, shell::WindowConfig& config, const web::Url& start);

// The close handler of window "main".
void install_close_handler(shell::App& app, const shell::Window& window);

}  // namespace torvale
