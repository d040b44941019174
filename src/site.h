#pragma once

// The client's fixed names: its one window's label (the application context's) and the two
// build-time site settings (checked when the build is configured).

#include <string_view>

#include "context/app_context.h"

namespace torvale {

using context::MAIN_WINDOW;

inline constexpr std::string_view default_site_url = TORVALE_DEFAULT_SITE_URL;
inline constexpr std::string_view site_domain = TORVALE_SITE_DOMAIN;

}  // namespace torvale
