// The `app` group: the application's identity as the context carries it, and application-level
// listeners.

#include <algorithm>
#include <cstdlib>

#include "shell/args.h"
#include "core/group.h"

namespace shell::core {
namespace {

std::string version_text(const SemVer& v) {
  std::string text =
      std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  auto append_list = [&](char lead, const std::vector<std::string>& parts) {
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? '.' : lead) + parts[i];
  };
  append_list('-', v.pre_release);
  append_list('+', v.build);
  return text;
}

std::expected<AppListener, std::string> read_listener(const Invoke& call,
                                                      std::string_view command) {
  auto event = read_string_argument(call.args, command, "event");
  if (!event) return std::unexpected(event.error());
  auto handler = read_integer_argument(call.args, command, "handler");
  if (!handler) return std::unexpected(handler.error());
  return AppListener{call.webview_label, std::move(*event), *handler};
}

}  // namespace

std::unique_ptr<Plugin> make_app_group(std::shared_ptr<CoreState> state) {
  const AppContext& context = state->app.context();
  std::vector<Command> commands;
  commands.push_back({"version", [&context](Invoke&) -> Answer {
                        return context.config.version.value_or(
                            version_text(context.package.version));
                      }});
  commands.push_back({"name", [&context](Invoke&) -> Answer {
                        return context.config.product_name.value_or(context.package.name);
                      }});
  commands.push_back(
      {"identifier", [&context](Invoke&) -> Answer { return context.config.identifier; }});
  commands.push_back(
      {"shell_version", [](Invoke&) -> Answer { return std::string(shell_version); }});
  // Which package the running program came from. Only an AppImage says so at run time (its
  // runtime sets APPIMAGE); a program from a distribution package cannot tell, and answers null.
  commands.push_back({"bundle_type", [](Invoke&) -> Answer {
                        if (const char* image = std::getenv("APPIMAGE"); image && *image)
                          return "appimage";
                        return nullptr;
                      }});
  // The shell can open any number of windows, whether or not the application does.
  commands.push_back({"supports_multiple_windows", [](Invoke&) -> Answer { return true; }});
  // Application-level events are those of the platform's application life cycle (such as a
  // system back button); a Linux desktop raises none, so a listener is kept, for pages written
  // for platforms that do, until it is removed or its page is gone, and is never called.
  commands.push_back({"register_listener", [state](Invoke& call) -> Answer {
                        auto listener = read_listener(call, "register_listener");
                        if (!listener) return std::unexpected(listener.error());
                        if (std::ranges::find(state->app_listeners, *listener) ==
                            state->app_listeners.end()) {
                          state->app_listeners.push_back(std::move(*listener));
                        }
                        return nullptr;
                      }});
  commands.push_back({"remove_listener", [state](Invoke& call) -> Answer {
                        auto listener = read_listener(call, "remove_listener");
                        if (!listener) return std::unexpected(listener.error());
                        std::erase(state->app_listeners, *listener);
                        return nullptr;
                      }});
  return std::make_unique<CommandGroup>("app", std::move(commands));
}

}  // namespace shell::core
