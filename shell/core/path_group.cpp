// The `path` group: lexical path operations and the application's base folders.

#include <unistd.h>

#include <cerrno>

#include "shell/args.h"
#include "core/group.h"
#include "core/path.h"
#include "shell/paths.h"

namespace shell::core {
namespace {

std::expected<std::string, Error> current_dir() {
  std::string buffer(4096, '\0');
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return std::unexpected(os_error(errno));
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

// A command of one "path" argument.
Command on_path(std::string_view name, std::function<Json(const std::string&)> op) {
  return {name, [name, op = std::move(op)](Invoke& call) -> Answer {
            auto path = read_string_argument(call.args, name, "path");
            if (!path) return std::unexpected(path.error());
            return op(*path);
          }};
}

}  // namespace

std::unique_ptr<Plugin> make_path_group(std::shared_ptr<CoreState> state) {
  std::vector<Command> commands;
  commands.push_back({"resolve_directory", [state](Invoke& call) -> Answer {
                        auto name =
                            read_string_argument(call.args, "resolve_directory", "directory");
                        if (!name) return std::unexpected(name.error());
                        if (!is_base_directory_name(*name)) {
                          return std::unexpected(args_error("resolve_directory", "directory",
                                                            "unknown folder name `" + *name + "`"));
                        }
                        auto dir = resolve_base_directory(
                            *name, state->app.context().config.identifier, process_environment());
                        if (!dir) return std::unexpected(dir.error().message);
                        return *dir;
                      }});
  commands.push_back({"resolve", [](Invoke& call) -> Answer {
                        auto paths = read_string_list_argument(call.args, "resolve", "paths");
                        if (!paths) return std::unexpected(paths.error());
                        auto cwd = current_dir();
                        if (!cwd) return std::unexpected(cwd.error().message);
                        return resolve_paths(*paths, *cwd);
                      }});
  commands.push_back({"join", [](Invoke& call) -> Answer {
                        auto paths = read_string_list_argument(call.args, "join", "paths");
                        if (!paths) return std::unexpected(paths.error());
                        return join_paths(*paths);
                      }});
  commands.push_back(on_path("normalize", [](const std::string& p) { return normalize_path(p); }));
  commands.push_back(on_path("dirname", [](const std::string& p) { return path_dirname(p); }));
  commands.push_back(on_path("extname", [](const std::string& p) { return path_extname(p); }));
  commands.push_back(
      on_path("is_absolute", [](const std::string& p) { return path_is_absolute(p); }));
  commands.push_back({"basename", [](Invoke& call) -> Answer {
                        auto path = read_string_argument(call.args, "basename", "path");
                        if (!path) return std::unexpected(path.error());
                        auto suffix = read_optional_string_argument(call.args, "basename", "ext");
                        if (!suffix) return std::unexpected(suffix.error());
                        return path_basename(*path, suffix->value_or(""));
                      }});
  return std::make_unique<CommandGroup>("path", std::move(commands));
}

}  // namespace shell::core
