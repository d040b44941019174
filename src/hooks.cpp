#include "hooks.h"

#include "navigation.h"

namespace torvale {

void install_window_hooks(shell::App& app, shell::WindowConfig& config, const web::Url& start) {
  config.on_navigation = [&app, start](const web::Url& target) {
    return guard_navigation(app, start, target);
  };
  config.on_new_window = [&app, start](const web::Url& target) {
    return handle_new_window(app, start, target);
  };
}

void install_close_handler(shell::App&, const shell::Window&) {}

}  // namespace torvale
