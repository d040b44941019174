#include "shell/core/group.h"

namespace shell::core {
std::unique_ptr<Plugin> make_menu_group(std::shared_ptr<CoreState>) {
  return std::make_unique<CommandGroup>("menu", std::vector<Command>{});
}
}  // namespace shell::core
