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

// The commands each plug-in implements, as the page names them after "plugin:NAME|". The
// single-instance plug-in has none.
std::vector<std::string_view> clipboard_commands();
std::vector<std::string_view> opener_commands();
std::vector<std::string_view> dialog_commands();
std::vector<std::string_view> fs_commands();
std::vector<std::string_view> window_state_commands();

}  // namespace shell
