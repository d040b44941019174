// The shell's core command groups. Each is a plug-in under its group's name, so that commands
// such as "plugin:path|join" route to it; they share one CoreState.

#include "app/native.h"
#include "core/group.h"

namespace shell {

void add_core_plugins(App& app) {
  auto state = std::make_shared<core::CoreState>(app);
  std::vector<std::unique_ptr<Plugin>> core;
  core.push_back(core::make_path_group(state));
  core.push_back(core::make_event_group(state));
  core.push_back(core::make_window_group(state));
  core.push_back(core::make_webview_group(state));
  core.push_back(core::make_app_group(state));
  core.push_back(core::make_resources_group(state));
  core.push_back(core::make_image_group(state));
  core.push_back(core::make_menu_group(state));
  // Core groups come first: they are initialised before the application's plug-ins.
  auto& plugins = app.impl().plugins;
  plugins.insert(plugins.begin(), std::make_move_iterator(core.begin()),
                 std::make_move_iterator(core.end()));
}

}  // namespace shell
