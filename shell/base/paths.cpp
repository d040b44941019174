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

std::expected<std::string, Error> app_dir(std::string_view variable, std::string_view home_relative,
                                          std::string_view identifier) {
  auto base = xdg_base_dir(variable, home_relative);
  if (!base) return std::unexpected(Error{"unknown path"});
  return join_path(*base, identifier);
}

}  // namespace

EnvLookup process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

std::optional<std::string> home_as_set(const EnvLookup& env) {
  return env("HOME");
}

std::optional<std::string> home_dir(const EnvLookup& env) {
  if (auto home = env("HOME"); home && !home->empty()) return home;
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

std::optional<std::string> xdg_base_dir(std::string_view variable, std::string_view home_relative,
                                        const EnvLookup& env) {
  if (!variable.empty()) {
    if (auto value = env(variable); value && value->starts_with('/')) return value;
  }
  auto home = home_dir(env);
  if (!home) return std::nullopt;
  return join_path(*home, home_relative);
}

std::expected<std::string, Error> app_data_dir(std::string_view identifier) {
  return app_dir("XDG_DATA_HOME", ".local/share", identifier);
}

std::expected<std::string, Error> app_config_dir(std::string_view identifier) {
  return app_dir("XDG_CONFIG_HOME", ".config", identifier);
}

std::string join_path(std::string_view base, std::string_view rel) {
  std::string out(base);
  if (rel.empty()) return out;
  if (!out.empty() && !out.ends_with('/')) out += '/';
  out += rel;
  return out;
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
