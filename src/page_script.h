#pragma once

// What every finished page load in window "main" gets: its address remembered when it is an
// http(s) page, and the page script with the clipboard bridge, the download bridge and the
// address tracker.

#include <string_view>

#include "shell/app.h"

namespace torvale {

// Embedded from js/page.js.
extern const std::string_view PAGE_SCRIPT;

void handle_page_load(shell::Window& webview, const web::Url& url, shell::PageLoadEvent event);

}  // namespace torvale
