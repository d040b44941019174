#pragma once

// What the shell's core command groups share: the plug-in they are made of, the state that lives
// across groups (event listeners, resource tables), and the reader of a target label. Internal to
// the shell.
//
// Threads: the groups work on the main thread. The bridge routes every call there and hands it to
// the group at once, so a group runs its command where it is called, with no hop of its own, and
// every member of CoreState is touched by the main thread only.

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
#include "shell/commands.h"
#include "core/events.h"
#include "core/image_worker.h"
#include "core/resources.h"
#include "shell/invoke.h"
#include "shell/plugin.h"

namespace shell::core {

// The version of this web-view shell itself, which the app group's shell_version reports.
inline constexpr std::string_view shell_version = "1.0.0";

// An application-level event listener that a page has registered.
struct AppListener {
  std::string webview;
  std::string event;
  std::int64_t handler;
  friend bool operator==(const AppListener&, const AppListener&) = default;
};

// Made shared, for the work that outlives a call (an image decoded on another thread).
struct CoreState : std::enable_shared_from_this<CoreState> {
  explicit CoreState(App& app) : app(app) {}
  App& app;
  EventRegistry events;
  std::vector<AppListener> app_listeners;
  std::map<std::string, ResourceTable, std::less<>> resources;  // by web view label
  ImageWorker image_worker;  // the image group's work that grows with the image

  ResourceTable& resources_of(std::string_view webview);
  // The page of the web view is gone (a new document, or the web view itself): so are its
  // listeners and the numbers it held its resources by.
  void forget_page(std::string_view webview);
  // Runs the page-side listeners: every listener of the event, or those of the target label.
  void emit(std::string_view event, const Json& payload,
            std::optional<std::string_view> target = std::nullopt);
};

// A group whose commands need nothing but the state all groups share.
class CoreGroup final : public Plugin {
 public:
  CoreGroup(std::string_view name, const CommandTable<CoreState>& table,
            std::shared_ptr<CoreState> state)
      : name_(name), table_(table), state_(std::move(state)) {}
  std::string_view name() const noexcept override { return name_; }
  bool handle(std::string_view command, Invoke& call) override {
    return table_.dispatch(*state_, command, call);
  }
  std::vector<std::string_view> commands() const override { return table_.names(); }

 private:
  std::string_view name_;
  const CommandTable<CoreState>& table_;
  std::shared_ptr<CoreState> state_;
};

// The window (or web view) a command is about: "label" when given, else the caller's own.
std::expected<std::string, std::string> read_target_label(const Call& call, const std::string& own);

// The groups, made for one application; add_core_plugins registers them.
std::unique_ptr<Plugin> make_path_group(std::shared_ptr<CoreState> state);
std::unique_ptr<Plugin> make_event_group(std::shared_ptr<CoreState> state);
std::unique_ptr<Plugin> make_window_group(std::shared_ptr<CoreState> state);
std::unique_ptr<Plugin> make_webview_group(std::shared_ptr<CoreState> state);
std::unique_ptr<Plugin> make_app_group(std::shared_ptr<CoreState> state);
std::unique_ptr<Plugin> make_resources_group(std::shared_ptr<CoreState> state);
std::unique_ptr<Plugin> make_image_group(std::shared_ptr<CoreState> state);
std::unique_ptr<Plugin> make_menu_group(std::shared_ptr<CoreState> state);

// Every group, in the order they are initialised, over one shared state. The state is only
// reached by the groups' commands, so a null one gives groups whose names and commands() can be
// read without an application.
std::vector<std::unique_ptr<Plugin>> make_core_groups(std::shared_ptr<CoreState> state);

}  // namespace shell::core
