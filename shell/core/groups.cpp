// The shell's core command groups. Each is a plug-in under its group's name, so that commands
// such as "plugin:path|join" route to it.

#include "app/native.h"

namespace shell {
namespace {

class CoreGroup final : public Plugin {
 public:
  explicit CoreGroup(std::string_view name) : name_(name) {}
  std::string_view name() const noexcept override { return name_; }

 private:
  std::string_view name_;
};

}  // namespace

void add_core_plugins(App& app) {
  static constexpr std::string_view groups[] = {"path", "event",     "window", "webview",
                                                "app",  "resources", "image",  "menu"};
  std::vector<std::unique_ptr<Plugin>> core;
  for (auto name : groups) core.push_back(std::make_unique<CoreGroup>(name));
  // Core groups come first: they are initialised before the application's plug-ins.
  app.plugins_.insert(app.plugins_.begin(), std::make_move_iterator(core.begin()),
                      std::make_move_iterator(core.end()));
}

}  // namespace shell
