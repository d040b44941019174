#pragma once

// The opener plug-in: hands addresses to the desktop's default application for them. Its page
// commands are answered "Command {} not found" until they exist.

#include <expected>
#include <string>
#include <string_view>

#include "shell/error.h"
#include "shell/plugin.h"

namespace shell {

class OpenerPlugin final : public Plugin {
 public:
  std::string_view name() const noexcept override { return "opener"; }

  // Starts the desktop's default handler for the address's scheme or type and returns without
  // waiting for it; an error when there is no handler or it cannot be started. No program is ever
  // named and no shell is involved, so the address cannot be read as a command. Any thread.
  std::expected<void, Error> open_with_default_app(const std::string& url);
};

}  // namespace shell
