#pragma once

// What every finished page load in window "main" gets: its address remembered when it is an
// http(s) page, and the page script with the clipboard bridge, the download bridge and the
// address tracker.

#include "shell/app.h"

namespace torvale {

extern const char* const PAGE_SCRIPT;

void handle_page_load(shell::Window& webview, const web::Url& url, shell::PageLoadEvent event);

}  // namespace torvale
