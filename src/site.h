#pragma once

// The two build-time site settings (checked when the build is configured).

#include <string_view>

namespace torvale {

inline constexpr std::string_view default_site_url = TORVALE_DEFAULT_SITE_URL;
inline constexpr std::string_view site_domain = TORVALE_SITE_DOMAIN;

}  // namespace torvale
