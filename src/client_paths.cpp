#include "client_paths.h"

#include "context/app_context.h"
#include "shell/paths.h"

namespace torvale {

using shell::join_path;

std::string config_file_path(std::string_view home) {
  return join_path(home, ".config/torvale/config");
}

std::optional<std::string> last_url_path() {
  auto home = shell::home_as_set();
  if (!home) return std::nullopt;
  return join_path(*home, ".config/torvale/last_url");
}

std::string downloads_folder() {
  auto home = shell::home_as_set();
  return home ? join_path(*home, "Downloads") : ".";
}

std::string webview_data_folder() {
  if (auto data = shell::app_data_dir(context::IDENTIFIER)) return join_path(*data, "webview");
  return join_path(shell::home_as_set().value_or(""),
                   ".local/share/" + std::string(context::IDENTIFIER) + "/webview");
}

}  // namespace torvale
