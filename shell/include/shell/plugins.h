#pragma once

// The shell's plug-ins. Each is made with its defaults; the application registers them in the
// order it wants them initialised.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/plugin.h"

namespace shell {

std::unique_ptr<Plugin> make_clipboard_plugin();
std::unique_ptr<Plugin> make_opener_plugin();
std::unique_ptr<Plugin> make_dialog_plugin();
std::unique_ptr<Plugin> make_fs_plugin();

struct WindowStateOptions {
  std::string file_name = ".window-state.json";
};
std::unique_ptr<Plugin> make_window_state_plugin(WindowStateOptions options = {});

// Called on the bus thread when a second launch hands over its arguments and working folder.
using SecondLaunchCallback =
    std::function<void(App& app, std::vector<std::string> argv, std::string cwd)>;
std::unique_ptr<Plugin> make_single_instance_plugin(SecondLaunchCallback callback);

}  // namespace shell
