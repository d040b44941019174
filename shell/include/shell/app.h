#pragma once

// The application: built once on the main thread, then run until its event loop ends. The App
// lives until the process ends, so references to it stay valid on every thread.

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shell/app_context.h"
#include "shell/error.h"
#include "shell/invoke.h"
#include "shell/plugin.h"
#include "shell/window.h"

namespace shell {

class App;
using SetupStep = std::function<std::expected<void, Error>(App&)>;

// The local page scheme: pages are served from the context's page provider at
// "torvale://localhost/".
inline constexpr std::string_view local_scheme = "torvale";
inline constexpr std::string_view local_base_url = "torvale://localhost/";

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;

  Builder& plugin(std::unique_ptr<Plugin> plugin);
  // One value per type; a second value of the same type is fatal.
  template <class T>
  Builder& manage(T value) {
    manage_any(std::type_index(typeid(T)), std::make_shared<T>(std::move(value)));
    return *this;
  }
  // The same for a value made in place from args, for a type that holds a lock or an atomic and so
  // cannot be moved.
  template <class T, class... Args>
  Builder& manage_in_place(Args&&... args) {
    manage_any(std::type_index(typeid(T)), std::make_shared<T>(std::forward<Args>(args)...));
    return *this;
  }
  Builder& setup(SetupStep step);
  Builder& invoke_handler(CommandDispatcher dispatcher);

  // Creates the event loop on the calling (main) thread and initialises the plug-ins in order.
  std::expected<App*, Error> build(AppContext context, int argc, char** argv) &&;

 private:
  void manage_any(std::type_index type, std::shared_ptr<void> value);
  friend class App;
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

class App {
 public:
  // Runs the event loop; the process ends with the loop's exit code.
  [[noreturn]] void run();

  const AppContext& context() const noexcept;

  template <class T>
  T* try_state() const {
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  template <class T>
  T& state() const;

  Plugin* find_plugin(std::string_view name) const noexcept;
  template <class T>
  T* plugin() const {
    for (auto& p : plugins_) {
      if (auto* typed = dynamic_cast<T*>(p.get())) return typed;
    }
    return nullptr;
  }

  // Main thread only.
  std::expected<Window, Error> create_window(WindowConfig config);
  // Any thread: a handle when the window exists at the time of the call.
  std::optional<Window> find_window(std::string_view label);
  // Main thread only.
  std::vector<std::string> window_labels() const;

  // Ends the event loop with the code, from any thread; the plug-ins' exit step runs first.
  void exit(int code);

  // Internals for the shell's own parts (window and bridge code), main thread only.
  struct WindowRecord;
  WindowRecord* window_record(std::string_view label) noexcept;
  WindowRecord* window_record_for_view(const void* webview) noexcept;
  const CommandDispatcher& dispatcher() const noexcept { return dispatcher_; }
  const std::string& invoke_key() const noexcept { return invoke_key_; }
  const std::vector<std::unique_ptr<Plugin>>& plugins() const noexcept { return plugins_; }
  struct Native;
  Native& native() noexcept { return *native_; }
  void activate_for_native();
  void forget_window(std::string_view label);

 private:
  friend class Builder;
  App();
  ~App();
  friend struct WindowCallbacks;
  friend void add_core_plugins(App&);

  std::unique_ptr<Native> native_;
  AppContext context_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
  std::optional<SetupStep> setup_;
  CommandDispatcher dispatcher_;
  std::string invoke_key_;
  std::vector<std::unique_ptr<WindowRecord>> windows_;
  // The labels of windows_, for look-ups from other threads, which must not touch the records.
  std::mutex live_labels_mutex_;
  std::vector<std::string> live_labels_;
  int exit_code_ = 0;
  bool exit_steps_done_ = false;
  void run_exit_steps();
};

[[noreturn]] void fatal_missing_state(std::string_view type_name);

template <class T>
T& App::state() const {
  if (auto* value = try_state<T>()) return *value;
  fatal_missing_state(typeid(T).name());
}

}  // namespace shell
