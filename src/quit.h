#pragma once

// Asking before the window closes while the page has terminal sessions open. The quit state (the
// decision to leave, the page's session count and the close requests that wait for the page's
// report) is owned here; page commands change it only through confirm_quit and
// session_count_reported.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace torvale {

// Registers the quit state with the app; once, before it is built.
void manage_quit_state(shell::Builder& builder);

// Embedded from js/report_last_url.js and js/report_session_count.js; run at a close request.
extern const std::string_view REPORT_LAST_URL_SCRIPT;
extern const std::string_view REPORT_SESSION_COUNT_SCRIPT;

// The window-event handler of window "main".
void handle_close_request(shell::App& app, shell::Window& window, shell::WindowEvent& event);

// The decision to leave, made by quit_app: from now on close requests pass. Never taken back.
// Any thread.
void confirm_quit(shell::App& app);

// Called by set_session_count with the page's count, or nothing when it refused the report. A
// count is stored (never below 0); either way a close request that waits for the page's report
// decides now. Main thread.
void session_count_reported(shell::App& app, std::optional<std::int64_t> count);

// "You have 1 active terminal session. Quit anyway?" and the plural form.
std::string quit_message(std::int64_t count);

}  // namespace torvale
