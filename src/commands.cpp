#include "commands.h"

namespace torvale {

bool dispatch_command(shell::App&, shell::Invoke&) { return false; }

}  // namespace torvale
