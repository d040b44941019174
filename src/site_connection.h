#pragma once

// What window "main" shows after the splash page: the site, the remembered address on it, or the
// connection error.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"
#include "start_url.h"
#include "web/url.h"

namespace torvale {

// Registers the state that connecting keeps between runs (the error that waits for the splash
// page, and the hold on the site's first load); owned here, reached through the app.
void manage_connection_state(shell::Builder& builder);

// Connects to the app's StartAddress (or the remembered address on it). Callable from any
// thread; window operations are carried out on the main thread. On the main thread it blocks for
// name resolution and up to eight seconds of connecting.
std::expected<void, std::string> connect_to_site(shell::App& app);

// Body of the connect thread: waits 150 ms, then connects to the site.
void connect_after_delay(shell::App& app);

// An address to open, as written and as parsed.
struct Target {
  std::string text;
  web::Url url;
};

// The address to open: the remembered one (the last-address file's bytes, when there is a file)
// if it is a usable address on the start site, else the start address. A start address that is
// no URL has none: the answer is its error.
std::expected<Target, std::string> choose_target(const StartAddress& start,
                                                 const std::optional<std::string>& remembered);

// The text placed between apostrophes in a script: backslash and apostrophe escaped, line breaks
// turned into spaces.
std::string escape_script_string(std::string_view text);

// The script that puts the splash page into its error state with the message.
std::string show_message_script(std::string_view message);
// The same with the connection error for the start address.
std::string show_error_script(std::string_view start_url);

// From now on the site's load waits for the splash page to have loaded, within limits.
void hold_site_until_splash_loaded(shell::App& app);

// The page-load hook's part: when the splash page has finished loading after a failed connect,
// the error is shown in it. Main thread.
void on_main_page_loaded(shell::App& app, shell::Window& window, const web::Url& url,
                         shell::PageLoadEvent event);

}  // namespace torvale
