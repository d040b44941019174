#pragma once

// The application's own page commands.

#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/invoke.h"

namespace torvale {

// Registers the state that the commands keep (the retries that wait for a connect attempt).
void manage_command_state(shell::Builder& builder);

// The application's command dispatcher, for the builder's invoke handler.
bool dispatch_command(shell::App& app, shell::Invoke& call);

// The commands it implements.
std::vector<std::string_view> application_commands();

}  // namespace torvale
