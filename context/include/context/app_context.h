#pragma once

// The application context the shell is started with, assembled in one pass from constants.

#include "context/page_table.h"
#include "shell/app_context.h"

namespace context {

inline constexpr std::string_view PRODUCT_NAME = "Torvale";
inline constexpr std::string_view VERSION = "1.0.6";
inline constexpr std::string_view IDENTIFIER = "com.kelmora.torvale";

// Takes the page table over. Any failure is fatal: every input is a constant.
shell::AppContext build_app_context(EmbeddedPageTable pages);

}  // namespace context
