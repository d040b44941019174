#pragma once

// What window "main" shows after the splash page: the site, the remembered address on it, or the
// connection error.

#include <expected>
#include <string>

#include "shell/app.h"

namespace torvale {

// Callable from any thread; window operations are carried out on the main thread.
std::expected<void, std::string> connect_to_site(shell::App& app, const std::string& start_url);

}  // namespace torvale
