#pragma once

// The application's own page commands.

#include "shell/app.h"

namespace torvale {

bool dispatch_command(shell::App& app, shell::Invoke& call);

}  // namespace torvale
