#include "app_plugins.h"

#include <string>

#include "shell/app.h"
#include "shell/plugins.h"
#include "site.h"

namespace torvale {
namespace {

// A second launch brings the first one's window forward instead of opening another.
void focus_main_window(shell::App& app, const std::vector<std::string>&, const std::string&) {
  if (auto window = app.find_window(MAIN_WINDOW)) {
    (void)window->unminimize();
    (void)window->focus();
  }
}

}  // namespace

std::vector<std::unique_ptr<shell::Plugin>> make_plugins() {
  std::vector<std::unique_ptr<shell::Plugin>> plugins;
  plugins.push_back(shell::make_clipboard_plugin());
  plugins.push_back(shell::make_opener_plugin());
  plugins.push_back(shell::make_dialog_plugin());
  plugins.push_back(shell::make_fs_plugin());
  plugins.push_back(shell::make_window_state_plugin({.file_name = ".window-state.json"}));
  plugins.push_back(shell::make_single_instance_plugin(focus_main_window));
  return plugins;
}

}  // namespace torvale
