#include "site_connection.h"

namespace torvale {

std::expected<void, std::string> connect_to_site(shell::App&, const std::string&) {
  return {};
}

void install_window_hooks(shell::App&, shell::WindowConfig&, const web::Url&) {}

void install_close_handler(shell::App&, const shell::Window&) {}

}  // namespace torvale
