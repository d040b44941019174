#pragma once

// The application context the shell is started with, assembled in one pass from constants.

#include "context/page_table.h"
#include "shell/app_context.h"

namespace context {

inline constexpr std::string_view PRODUCT_NAME = "Torvale";
inline constexpr std::string_view VERSION = "1.0.6";
inline constexpr std::string_view IDENTIFIER = "com.kelmora.torvale";

// The label of the application's only window and its web view: the grants are made for it, and
// every part of the client looks it up by it.
inline constexpr std::string_view MAIN_WINDOW = "main";

// The local page scheme that the shell serves the embedded pages on.
inline constexpr std::string_view LOCAL_SCHEME = "torvale";
inline constexpr std::string_view LOCAL_BASE_URL = "torvale://localhost/";

// Takes the page table over. Any failure is fatal: every input is a constant.
shell::AppContext build_app_context(EmbeddedPageTable pages);

}  // namespace context
