#include "shell/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace shell {
namespace {

std::optional<std::string> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return std::nullopt;
  return std::string(value);
}

std::expected<std::string, Error> xdg_dir(const char* variable, std::string_view home_relative,
                                          std::string_view identifier) {
  std::string base;
  if (auto dir = absolute_env(variable)) {
    base = *dir;
  } else if (auto home = home_dir()) {
    base = *home;
    if (!base.ends_with('/')) base += '/';
    base += home_relative;
  } else {
    return std::unexpected(Error{"unknown path"});
  }
  if (!base.ends_with('/')) base += '/';
  base += identifier;
  return base;
}

}  // namespace

std::optional<std::string> home_dir() {
  // An empty HOME names no folder: taken as it is, it would put every folder at the root of the
  // file system.
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
  return user_database_home();
}

std::optional<std::string> user_database_home() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir || !*found->pw_dir) {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

std::expected<std::string, Error> app_data_dir(std::string_view identifier) {
  return xdg_dir("XDG_DATA_HOME", ".local/share", identifier);
}

std::expected<std::string, Error> app_config_dir(std::string_view identifier) {
  return xdg_dir("XDG_CONFIG_HOME", ".config", identifier);
}

Error os_error(int number) {
  char buffer[256];
  // The GNU strerror_r returns the message, which may or may not be the buffer.
  const char* message = strerror_r(number, buffer, sizeof buffer);
  return Error{std::string(message) + " (os error " + std::to_string(number) + ")"};
}

std::expected<void, Error> create_dir_all(const std::string& path, unsigned mode) {
  if (path.empty()) return {};
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return {};
  int error = errno;
  struct stat info{};
  if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
  // Only a missing parent is worth a second try; any other error is the folder's own answer.
  std::string_view trimmed(path);
  while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.remove_suffix(1);
  auto slash = trimmed.find_last_of('/');
  if (error != ENOENT || slash == std::string_view::npos || slash == 0) {
    return std::unexpected(os_error(error));
  }
  if (auto parent = create_dir_all(std::string(trimmed.substr(0, slash)), mode); !parent) {
    return parent;
  }
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return {};
  error = errno;
  if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
  return std::unexpected(os_error(error));
}

}  // namespace shell
