#pragma once

// The application's own page commands.

#include <string_view>
#include <vector>

#include "shell/app.h"

namespace torvale {

// The application's command dispatcher, for the builder's invoke handler.
bool dispatch_command(shell::App& app, shell::Invoke& call);

// The commands it implements.
std::vector<std::string_view> application_commands();

}  // namespace torvale
