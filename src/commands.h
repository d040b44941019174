#pragma once

// The application's own page commands.

#include "shell/app.h"
#include "shell/invoke.h"

namespace torvale {

bool dispatch_command(shell::App& app, shell::Invoke& call);

}  // namespace torvale
