#include "main_window.h"

#include <system_error>
#include <thread>

#include "client_paths.h"
#include "context/icons.h"
#include "hooks.h"
#include "shell/fatal.h"
#include "shell/paths.h"
#include "site.h"
#include "site_connection.h"

namespace torvale {

std::expected<void, shell::Error> setup_main_window(shell::App& app) {
  const StartAddress& start = app.state<StartAddress>();
  std::string data_folder = webview_data_folder();
  if (auto made = shell::create_dir_all(data_folder); !made) return std::unexpected(made.error());

  shell::WindowConfig config;
  config.label = std::string(MAIN_WINDOW);
  config.first_page = "index.html";
  config.title = "Torvale";
  config.width = 1280;
  config.height = 800;
  config.min_width = 900;
  config.min_height = 600;
  config.resizable = true;
  config.focused = true;
  config.fullscreen = false;
  for (const context::IconPixels& icon : context::window_icons()) {
    config.icons.push_back(shell::RgbaImage{icon.rgba, icon.width, icon.height});
  }
  config.data_folder = data_folder;
  install_window_hooks(app, config, start.rules_base());
  hold_site_until_splash_loaded(app);
  auto window = app.create_window(std::move(config));
  if (!window) return std::unexpected(window.error());

  install_close_handler(app, *window);

  try {
    std::thread(connect_after_delay, std::ref(app)).detach();
  } catch (const std::system_error& e) {
    shell::fatal(std::string("failed to spawn thread: ") + e.what());
  }
  return {};
}

}  // namespace torvale
