// The shell's core command groups. Each is a plug-in under its group's name, so that commands
// such as "plugin:path|join" route to it; they share one CoreState.

#include "app/native.h"
#include "core/group.h"

namespace shell {

namespace core {

std::vector<std::unique_ptr<Plugin>> make_core_groups(std::shared_ptr<CoreState> state) {
  std::vector<std::unique_ptr<Plugin>> groups;
  groups.push_back(make_path_group(state));
  groups.push_back(make_event_group(state));
  groups.push_back(make_window_group(state));
  groups.push_back(make_webview_group(state));
  groups.push_back(make_app_group(state));
  groups.push_back(make_resources_group(state));
  groups.push_back(make_image_group(state));
  groups.push_back(make_menu_group(std::move(state)));
  return groups;
}

}  // namespace core

void add_core_plugins(App& app) {
  auto core = core::make_core_groups(std::make_shared<core::CoreState>(app));
  // Core groups come first: they are initialised before the application's plug-ins.
  auto& plugins = app.impl().plugins;
  plugins.insert(plugins.begin(), std::make_move_iterator(core.begin()),
                 std::make_move_iterator(core.end()));
}

}  // namespace shell
