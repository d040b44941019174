#pragma once

// The shell's and its plug-ins' page-side scripts, embedded at build time. The application
// context carries them in this order; every page of every web view runs them at document start.

#include <string_view>

namespace shell::js {

extern const std::string_view core;        // creates window.__TORVALE_BRIDGE__
extern const std::string_view clipboard;   // adds clipboardManager
extern const std::string_view dialog;      // adds dialog
extern const std::string_view fs;          // adds fs
extern const std::string_view opener;      // adds opener
extern const std::string_view window_state;  // adds windowState

}  // namespace shell::js
