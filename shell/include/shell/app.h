#pragma once

// The application: built once on the main thread, then run until its event loop ends. The App
// lives until the process ends, so references to it stay valid on every thread.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "shell/error.h"
#include "shell/plugin.h"
#include "shell/window.h"

namespace shell {

struct AppContext;
struct Invoke;
class App;
using SetupStep = std::function<std::expected<void, Error>(App&)>;

// The application's own commands. Answers false for a name it does not know (the shell then
// rejects the call); otherwise it has taken over the call's responder.
using CommandDispatcher = std::function<bool(Invoke&)>;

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
    return static_cast<T*>(find_state(std::type_index(typeid(T))));
  }
  template <class T>
  T& state() const;

  Plugin* find_plugin(std::string_view name) const noexcept;
  template <class T>
  T* plugin() const {
    for (auto& p : plugins()) {
      if (auto* typed = dynamic_cast<T*>(p.get())) return typed;
    }
    return nullptr;
  }
  // In initialisation order: the shell's core groups, then the application's plug-ins.
  const std::vector<std::unique_ptr<Plugin>>& plugins() const noexcept;

  // Main thread only.
  std::expected<Window, Error> create_window(WindowConfig config);
  // Any thread: a handle when the window exists at the time of the call.
  std::optional<Window> find_window(std::string_view label);
  // Any thread: the labels of the windows that exist, in the order they were made.
  std::vector<std::string> window_labels() const;

  // Ends the event loop with the code, from any thread; the plug-ins' exit step runs first.
  void exit(int code);

  // The shell's own parts (window, bridge, core groups, plug-ins) reach the toolkit side and the
  // window records here. The type is defined in the shell's internal headers only.
  struct Impl;
  Impl& impl() const noexcept { return *impl_; }
  // A window's toolkit objects; defined with Impl.
  struct WindowRecord;

 private:
  friend class Builder;
  App();
  ~App();
  void* find_state(std::type_index type) const noexcept;

  std::unique_ptr<Impl> impl_;
};

[[noreturn]] void fatal_missing_state(std::string_view type_name);

template <class T>
T& App::state() const {
  if (auto* value = try_state<T>()) return *value;
  fatal_missing_state(typeid(T).name());
}

}  // namespace shell
