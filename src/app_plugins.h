#pragma once

// The shell plug-ins the client registers, in the order they are initialised. Made without an
// application, so the command lists can be read from them as the running client has them.

#include <memory>
#include <vector>

#include "shell/plugin.h"

namespace torvale {

std::vector<std::unique_ptr<shell::Plugin>> make_plugins();

}  // namespace torvale
