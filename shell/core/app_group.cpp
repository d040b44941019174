// The `app` group: the application's identity as the context carries it, and application-level
// listeners.

#include <algorithm>
#include <cstdlib>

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

std::expected<AppListener, std::string> read_listener(const Call& call) {
  auto event = call.string("event");
  if (!event) return std::unexpected(event.error());
  auto handler = call.integer("handler");
  if (!handler) return std::unexpected(handler.error());
  return AppListener{call.webview_label(), std::move(*event), *handler};
}

const CommandTable<CoreState>& table() {
  static const auto commands =
      CommandTable<CoreState>()
          .sync("version",
                [](CoreState& state, Call&) -> Answer {
                  const AppContext& context = state.app.context();
                  return context.config.version.value_or(version_text(context.package.version));
                })
          .sync("name",
                [](CoreState& state, Call&) -> Answer {
                  const AppContext& context = state.app.context();
                  return context.config.product_name.value_or(context.package.name);
                })
          .sync("identifier",
                [](CoreState& state, Call&) -> Answer {
                  return state.app.context().config.identifier;
                })
          .sync("shell_version",
                [](CoreState&, Call&) -> Answer { return std::string(shell_version); })
          // Which package the running program came from. Only an AppImage says so at run time
          // (its runtime sets APPIMAGE); a program from a distribution package cannot tell, and
          // answers null.
          .sync("bundle_type",
                [](CoreState&, Call&) -> Answer {
                  if (const char* image = std::getenv("APPIMAGE"); image && *image)
                    return "appimage";
                  return nullptr;
                })
          // The shell can open any number of windows, whether or not the application does.
          .sync("supports_multiple_windows", [](CoreState&, Call&) -> Answer { return true; })
          // Application-level events are those of the platform's application life cycle (such
          // as a system back button); a Linux desktop raises none, so a listener is kept, for
          // pages written for platforms that do, until it is removed or its page is gone, and is
          // never called.
          .sync("register_listener",
                [](CoreState& state, Call& call) -> Answer {
                  auto listener = read_listener(call);
                  if (!listener) return std::unexpected(listener.error());
                  if (std::ranges::find(state.app_listeners, *listener) ==
                      state.app_listeners.end()) {
                    state.app_listeners.push_back(std::move(*listener));
                  }
                  return nullptr;
                })
          .sync("remove_listener", [](CoreState& state, Call& call) -> Answer {
            auto listener = read_listener(call);
            if (!listener) return std::unexpected(listener.error());
            std::erase(state.app_listeners, *listener);
            return nullptr;
          });
  return commands;
}

}  // namespace

std::unique_ptr<Plugin> make_app_group(std::shared_ptr<CoreState> state) {
  return std::make_unique<CoreGroup>("app", table(), std::move(state));
}

}  // namespace shell::core
