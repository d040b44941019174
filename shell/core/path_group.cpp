// The `path` group: lexical path operations and the application's base folders.

#include <unistd.h>

#include <cerrno>

#include "core/group.h"
#include "core/path.h"
#include "shell/paths.h"

namespace shell::core {
namespace {

// Returns the process's working folder. The buffer starts at 4096 bytes and doubles while getcwd
// reports ERANGE; any other errno becomes an os_error.
std::expected<std::string, Error> current_dir() {
  std::string buffer(4096, '\0');
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return std::unexpected(os_error(errno));
    buffer.resize(buffer.size() * 2);
  }
  // getcwd leaves a null-terminated string inside the larger buffer, so the size is cut back to
  // the text before the first null.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

// A command of one "path" argument.
CommandTable<CoreState>::Sync on_path(Json (*op)(const std::string&)) {
  // A missing or unusable "path" is answered with the call's own error; otherwise op's Json is the
  // answer.
  return [op](CoreState&, Call& call) -> Answer {
    auto path = call.string("path");
    if (!path) return std::unexpected(path.error());
    return op(*path);
  };
}

const CommandTable<CoreState>& table() {
  // Built once, on first use, and shared by every group that make_path_group creates.
  static const auto commands =
      CommandTable<CoreState>()
          .sync("resolve_directory",
                [](CoreState& state, Call& call) -> Answer {
                  auto name = call.string("directory");
                  if (!name) return std::unexpected(name.error());
                  // Checked here first so that an unknown name is reported as an argument error on
                  // "directory", not as the plain text resolve_base_directory would give.
                  if (!is_base_directory_name(*name)) {
                    return std::unexpected(
                        call.args_error("directory", "unknown folder name `" + *name + "`"));
                  }
                  // The application's configured identifier fills {id} folders, and the live
                  // process environment supplies the variables.
                  auto dir = resolve_base_directory(*name, state.app.context().config.identifier,
                                                    process_environment());
                  if (!dir) return std::unexpected(dir.error().message);
                  return *dir;
                })
          .sync("resolve",
                [](CoreState&, Call& call) -> Answer {
                  auto paths = call.string_list("paths");
                  if (!paths) return std::unexpected(paths.error());
                  // The working folder is read on each call, so resolve follows wherever the
                  // process stands at that moment.
                  auto cwd = current_dir();
                  if (!cwd) return std::unexpected(cwd.error().message);
                  return resolve_paths(*paths, *cwd);
                })
          .sync("join",
                [](CoreState&, Call& call) -> Answer {
                  auto paths = call.string_list("paths");
                  if (!paths) return std::unexpected(paths.error());
                  return join_paths(*paths);
                })
          .sync("normalize", on_path([](const std::string& p) { return Json(normalize_path(p)); }))
          .sync("dirname", on_path([](const std::string& p) { return Json(path_dirname(p)); }))
          .sync("extname", on_path([](const std::string& p) { return Json(path_extname(p)); }))
          .sync("is_absolute",
                on_path([](const std::string& p) { return Json(path_is_absolute(p)); }))
          .sync("basename", [](CoreState&, Call& call) -> Answer {
            auto path = call.string("path");
            if (!path) return std::unexpected(path.error());
            // An absent "ext" means no suffix; an error from reading the argument is returned as
            // the answer.
            auto suffix = call.optional_string("ext");
            if (!suffix) return std::unexpected(suffix.error());
            return path_basename(*path, suffix->value_or(""));
          });
  return commands;
}

}  // namespace

std::unique_ptr<Plugin> make_path_group(std::shared_ptr<CoreState> state) {
  return std::make_unique<CoreGroup>("path", table(), std::move(state));
}

}  // namespace shell::core
