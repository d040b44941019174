#include "shell/opener.h"

#include <gio/gio.h>

#include "app/gobject.h"

namespace shell {

// The synchronous launch is used because callers want to know whether a handler was found; GIO
// only looks the handler up and spawns it here, it never waits for the program to finish.
std::expected<void, Error> OpenerPlugin::open_with_default_app(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
  const GErrorPtr failed(error);
  Error out{failed ? failed->message : "no default application for " + url};
  return std::unexpected(std::move(out));
}

}  // namespace shell
