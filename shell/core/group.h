#pragma once

// What the shell's core command groups share: the command-table plug-in they are made of, the
// state that lives across groups (event listeners, resource tables), and argument readers for
// the kinds of values their commands take. Internal to the shell.
//
// Threads: the groups work on the main thread. A call that reaches a group on another thread is
// carried there before it runs, so every member of CoreState is touched by the main thread only.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/app_context.h"
#include "core/events.h"
#include "core/resources.h"
#include "shell/invoke.h"
#include "shell/plugin.h"

namespace shell::core {

// The version of this web-view shell itself, which the app group's shell_version reports.
inline constexpr std::string_view shell_version = "1.0.0";

// The answer of one command: a JSON value, or the text the page's call is rejected with. A
// command that answers later, off the main thread, moves the call's responder out and answers
// through it; what it returns is then dropped.
using Answer = std::expected<Json, std::string>;
using CommandFn = std::function<Answer(Invoke& call)>;

struct Command {
  std::string_view name;
  CommandFn run;
};

// A group of commands under one name ("plugin:NAME|command").
class CommandGroup : public Plugin {
 public:
  CommandGroup(std::string_view name, std::vector<Command> commands);
  std::string_view name() const noexcept override { return name_; }
  bool handle(std::string_view command, Invoke& call) override;

 protected:
  void add(std::vector<Command> commands);

 private:
  std::string_view name_;
  std::map<std::string_view, CommandFn, std::less<>> commands_;
};

// An application-level event listener that a page has registered.
struct AppListener {
  std::string webview;
  std::string event;
  std::int64_t handler;
  friend bool operator==(const AppListener&, const AppListener&) = default;
};

struct CoreState {
  explicit CoreState(App& app) : app(app) {}
  App& app;
  EventRegistry events;
  std::vector<AppListener> app_listeners;
  std::map<std::string, ResourceTable, std::less<>> resources;  // by web view label

  ResourceTable& resources_of(std::string_view webview);
  // The page of the web view is gone (a new document, or the web view itself): so are its
  // listeners and the numbers it held its resources by.
  void forget_page(std::string_view webview);
  // Runs the page-side listeners: every listener of the event, or those of the target label.
  void emit(std::string_view event, const Json& payload,
            std::optional<std::string_view> target = std::nullopt);
};

// Argument readers beyond the shared ones, with the same error texts.
std::expected<double, std::string> read_number_argument(const Json& args, std::string_view command,
                                                        std::string_view key);
std::expected<ResourceId, std::string> read_rid_argument(const Json& args, std::string_view command,
                                                         std::string_view key = "rid");
std::expected<std::uint32_t, std::string> read_u32_argument(const Json& args,
                                                            std::string_view command,
                                                            std::string_view key);
std::expected<std::vector<std::string>, std::string> read_string_list_argument(
    const Json& args, std::string_view command, std::string_view key);
// An array of integers 0 to 255.
std::expected<std::vector<std::uint8_t>, std::string> read_bytes_argument(const Json& args,
                                                                          std::string_view command,
                                                                          std::string_view key);
// The window (or web view) a command is about: "label" when given, else the caller's own.
std::expected<std::string, std::string> read_target_label(const Invoke& call,
                                                          std::string_view command,
                                                          const std::string& own);

// The groups, made for one application; add_core_plugins registers them.
std::unique_ptr<Plugin> make_path_group(std::shared_ptr<CoreState> state);
std::unique_ptr<Plugin> make_event_group(std::shared_ptr<CoreState> state);
std::unique_ptr<Plugin> make_window_group(std::shared_ptr<CoreState> state);
std::unique_ptr<Plugin> make_webview_group(std::shared_ptr<CoreState> state);
std::unique_ptr<Plugin> make_app_group(std::shared_ptr<CoreState> state);
std::unique_ptr<Plugin> make_resources_group(std::shared_ptr<CoreState> state);
std::unique_ptr<Plugin> make_image_group(std::shared_ptr<CoreState> state);
std::unique_ptr<Plugin> make_menu_group(std::shared_ptr<CoreState> state);

}  // namespace shell::core
