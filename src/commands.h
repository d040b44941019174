#pragma once

// The application's own page commands.

#include "shell/app.h"
#include "shell/invoke.h"

namespace torvale {

// Registers the state that the commands keep (the retries that wait for a connect attempt).
void manage_command_state(shell::Builder& builder);

bool dispatch_command(shell::App& app, shell::Invoke& call);

}  // namespace torvale
