#pragma once

// The client's fixed names: its one window and the two build-time site settings (checked when the
// build is configured).

#include <string_view>

namespace torvale {

// The label of the application's only window and its web view; every part looks it up by this.
inline constexpr std::string_view MAIN_WINDOW = "main";

inline constexpr std::string_view default_site_url = TORVALE_DEFAULT_SITE_URL;
inline constexpr std::string_view site_domain = TORVALE_SITE_DOMAIN;

}  // namespace torvale
