// The file-system plug-in. Every command that names a path is answered by the plug-in's scope,
// and this application's scope holds no path: its grants carry no path entries and its global
// scope is empty. So each command reads its arguments, refuses the path, and touches nothing.
//
// The file operations themselves are not built: no call could ever reach them, and code that no
// grant can reach would only be a place for faults to hide. The two commands that work on an open
// file or a line reader name a resource, and since nothing can be opened, no resource exists.

#include <initializer_list>
#include <memory>
#include <string_view>

#include "shell/commands.h"
#include "shell/plugin.h"
#include "shell/invoke.h"
#include "shell/plugins.h"

namespace shell::js {
extern const std::string_view fs;
}

namespace shell {
namespace {

class FsPlugin final : public Plugin {
 public:
  static const CommandTable<FsPlugin>& table() {
    static const CommandTable<FsPlugin> commands = [] {
      CommandTable<FsPlugin> t;
      // The commands whose first argument is the path they work on ("path", a path or a "file:"
      // address).
      for (std::string_view name :
           {"exists", "mkdir", "open", "read_dir", "read_file", "read_text_file",
            "read_text_file_lines", "write_file", "write_text_file"}) {
        t.sync(name, [](FsPlugin&, Call& call) -> Answer {
          auto path = call.string("path");
          return std::unexpected(path ? "path outside the allowed scope: " + *path : path.error());
        });
      }
      // The commands that work on a resource that `open` or `read_text_file_lines` handed out
      // ("rid").
      for (std::string_view name : {"write", "read_text_file_lines_next"}) {
        t.sync(name, [](FsPlugin&, Call& call) -> Answer {
          auto rid = call.integer("rid");
          return std::unexpected(rid ? "no open resource with id " + std::to_string(*rid)
                                     : rid.error());
        });
      }
      return t;
    }();
    return commands;
  }

  std::string_view name() const noexcept override { return "fs"; }
  std::string_view bridge_script() const noexcept override { return js::fs; }
  bool handle(std::string_view command, Invoke& call) override {
    return table().dispatch(*this, command, call);
  }
  std::vector<std::string_view> commands() const override { return table().names(); }
};

}  // namespace

std::unique_ptr<Plugin> make_fs_plugin() {
  return std::make_unique<FsPlugin>();
}

}  // namespace shell
