#include "hooks.h"

#include "downloads.h"
#include "navigation.h"
#include "page_script.h"
#include "quit.h"
#include "site_connection.h"

namespace torvale {

void install_window_hooks(shell::App& app, shell::WindowConfig& config, const web::Url& start) {
  config.on_navigation = [&app, start](const web::Url& target, bool user_gesture) {
    return guard_navigation(app, start, target, user_gesture);
  };
  config.on_new_window = [&app, start](const web::Url& target, bool user_gesture) {
    return handle_new_window(app, start, target, user_gesture);
  };
  config.on_page_load = [&app](shell::Window& window, const web::Url& url,
                              shell::PageLoadEvent event) {
    handle_page_load(window, url, event);
    on_main_page_loaded(app, window, url, event);
  };
  config.on_download = make_download_hook(app);
}

void install_close_handler(shell::App& app, const shell::Window& window) {
  (void)window.on_window_event([&app](shell::Window& w, shell::WindowEvent& event) {
    handle_close_request(app, w, event);
  });
}

}  // namespace torvale
