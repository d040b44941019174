#pragma once

// What window "main" may show: the local pages, the start site, the maker's sites and servers on
// the local machine (besides data, blob and blank pages). Everything else goes to the desktop.

#include <string>

#include "shell/app.h"
#include "web/url.h"

namespace torvale {

// Pure; callable from any thread.
bool is_allowed_navigation(const web::Url& target, const web::Url& start);

// The navigation hook: true lets the navigation go on. A refused address goes to the desktop only
// when the person's own gesture started the navigation.
bool guard_navigation(shell::App& app, const web::Url& start, const web::Url& target,
                      bool user_gesture);

// The new-window hook: never a new window; an allowed address loads in window "main", a refused
// one goes to the desktop as in guard_navigation.
bool handle_new_window(shell::App& app, const web::Url& start, const web::Url& target,
                       bool user_gesture);

// Hands the address to the desktop's default application when it lies within the opener's scope,
// as `open_url` would, and when no earlier hand-off has spent the person's latest press: the
// engine counts every request made inside one click handler as the person's, and one click
// opens one address. Refusals and failures are dropped.
void open_externally(shell::App& app, const std::string& url);

}  // namespace torvale
