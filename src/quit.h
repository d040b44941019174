#pragma once

// Asking before the window closes while the page has terminal sessions open.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace torvale {

// Set once the user (or quit_app) has decided to leave; never reset.
extern std::atomic<bool> QUIT_CONFIRMED;
// Open terminal sessions as the page last reported them; never negative.
extern std::atomic<std::int64_t> SESSION_COUNT;

// Embedded from js/report_last_url.js and js/report_session_count.js; run at a close request.
extern const std::string_view REPORT_LAST_URL_SCRIPT;
extern const std::string_view REPORT_SESSION_COUNT_SCRIPT;

// The window-event handler of window "main".
void handle_close_request(shell::App& app, shell::Window& window, shell::WindowEvent& event);

// Called by set_session_count after it stored (or refused) a count: a close request that waits
// for the page's report decides now.
void session_count_reported(shell::App& app);

// "You have 1 active terminal session. Quit anyway?" and the plural form.
std::string quit_message(std::int64_t count);

}  // namespace torvale
