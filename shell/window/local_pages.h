#pragma once

// The local page scheme's lookup: which embedded page answers an address, and as what type.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_context.h"

namespace shell {

struct LocalPage {
  std::vector<std::uint8_t> body;
  std::string content_type;
};

// Serves "<scheme>://localhost/<path>": the path is percent-decoded, one leading "/" dropped, an
// empty path read as "index.html", then the path, path + ".html", path + "/index.html" and
// "index.html" are tried in that order. The error is a short reason.
std::expected<LocalPage, std::string> serve_local_page(const PageProvider& pages,
                                                       std::string_view scheme,
                                                       std::string_view uri);

std::string_view content_type_for(std::string_view path) noexcept;

}  // namespace shell
