// The file-system plug-in. Every command that names a path is answered by the plug-in's scope,
// and this application's scope holds no path: its grants carry no path entries and its global
// scope is empty. So each command reads its arguments, refuses the path, and touches nothing.
//
// The file operations themselves are not built: no call could ever reach them, and code that no
// grant can reach would only be a place for faults to hide. The two commands that work on an open
// file or a line reader name a resource, and since nothing can be opened, no resource exists.

#include <array>
#include <memory>
#include <string_view>

#include "shell/args.h"
#include "shell/plugin.h"
#include "shell/invoke.h"
#include "shell/plugins.h"

namespace shell::js {
extern const std::string_view fs;
}

namespace shell {
namespace {

// The commands whose first argument is the path they work on ("path", a path or a "file:"
// address).
constexpr std::array<std::string_view, 9> path_commands = {"exists",
                                                           "mkdir",
                                                           "open",
                                                           "read_dir",
                                                           "read_file",
                                                           "read_text_file",
                                                           "read_text_file_lines",
                                                           "write_file",
                                                           "write_text_file"};

// The commands that work on a resource that `open` or `read_text_file_lines` handed out ("rid").
constexpr std::array<std::string_view, 2> resource_commands = {"write",
                                                               "read_text_file_lines_next"};

bool is_one_of(std::string_view command, const auto& names) {
  for (std::string_view name : names) {
    if (command == name) return true;
  }
  return false;
}

class FsPlugin final : public Plugin {
 public:
  std::string_view name() const noexcept override { return "fs"; }
  std::string_view bridge_script() const noexcept override { return js::fs; }

  bool handle(std::string_view command, Invoke& call) override {
    if (is_one_of(command, path_commands)) {
      auto path = read_string_argument(call.args, command, "path");
      call.responder.reject(path ? "path outside the allowed scope: " + *path : path.error());
      return true;
    }
    if (is_one_of(command, resource_commands)) {
      auto rid = read_integer_argument(call.args, command, "rid");
      call.responder.reject(rid ? "no open resource with id " + std::to_string(*rid) : rid.error());
      return true;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_fs_plugin() {
  return std::make_unique<FsPlugin>();
}

}  // namespace shell
