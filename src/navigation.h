#pragma once

// What window "main" may show: the local pages, the start site, the maker's sites and servers on
// the local machine (besides data, blob and blank pages). Everything else goes to the desktop.

#include <string>

#include "shell/app.h"
#include "web/url.h"

namespace torvale {

// Pure; callable from any thread.
bool is_allowed_navigation(const web::Url& target, const web::Url& start);

// The navigation hook: true lets the navigation go on.
bool guard_navigation(shell::App& app, const web::Url& start, const web::Url& target);

// The new-window hook: never a new window; an allowed address loads in window "main".
bool handle_new_window(shell::App& app, const web::Url& start, const web::Url& target);

// Hands the address to the desktop's default application; failures are dropped.
void open_externally(shell::App& app, const std::string& url);

}  // namespace torvale
