#pragma once

// The shell's native side: the App's internals, GTK and WebKit objects behind it and its windows.
// Internal to the shell. What only the main thread may touch sits in App::Impl::OnMain.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shell/app.h"
#include "shell/app_context.h"
#include "app/gobject.h"
#include "shell/guarded.h"
#include "window/person_input.h"

namespace shell {

struct BridgeState;

struct App::Impl {
  // Set while the application is built and only read afterwards: any thread may read them.
  AppContext context;
  std::vector<std::unique_ptr<Plugin>> plugins;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states;
  CommandDispatcher dispatcher;
  std::string invoke_key;

  // Any thread: the labels of the windows, for look-ups that must not touch the records.
  Guarded<std::vector<std::string>> live_labels;

  struct OnMain {
    GPtr<GtkApplication> gtk_app;
    // One web context per data folder; the local page scheme is registered on each.
    std::map<std::string, GPtr<WebKitWebContext>, std::less<>> contexts;
    std::vector<std::unique_ptr<WindowRecord>> windows;
    std::optional<SetupStep> setup;
    int exit_code = 0;
    bool exit_steps_done = false;
    // The person's presses in every window's web view.
    PersonInput person_input;
    // The bridge's own state (shell/bridge/bridge.cpp), made with the first window.
    std::shared_ptr<BridgeState> bridge;

    WindowRecord* window_record(std::string_view label) noexcept;
    WindowRecord* window_record_for_view(const void* webview) noexcept;
  };
  // Main thread only.
  OnMain on_main;

  // Main thread: the toolkit's activation runs the setup step, once.
  void activate(App& app);
  // Main thread: the window is gone; its record is deleted.
  void forget_window(std::string_view label);
  // Main thread, once.
  void run_exit_steps(App& app);
};

struct App::WindowRecord {
  App* app = nullptr;
  std::string label;
  GtkWindow* window = nullptr;       // owned by GTK's top-level list
  WebKitWebView* webview = nullptr;  // a child of window
  WebKitUserContentManager* content = nullptr;
  WindowConfig config;
  WindowEventHandler event_handler;
  std::vector<GPtr<GdkPixbuf>> icons;  // smallest first
  // A link that the person chose from the context menu, until its navigation has been decided.
  std::string chosen_link;
  // The handler that gives a large icon once the window is first mapped, until it has run.
  gulong first_map_handler = 0;

  // Connects a handler that uses this record (see connect in app/gobject.h). The window's
  // "destroy" handler disconnects every one of them before the record is deleted, so none runs
  // after it: the web view and its content manager may outlive the window.
  template <class Instance, class F>
  gulong connect_handler(Instance* instance, const char* signal, F&& handler) {
    const gulong id = connect(instance, signal, std::forward<F>(handler));
    handlers_.emplace_back(G_OBJECT(instance), id);
    return id;
  }
  void disconnect_handlers() noexcept {
    for (auto [instance, id] : handlers_) {
      if (g_signal_handler_is_connected(instance, id)) g_signal_handler_disconnect(instance, id);
    }
    handlers_.clear();
  }

 private:
  std::vector<std::pair<GObject*, gulong>> handlers_;
};

// Main thread: counts the person's presses in the window's web view and refuses the print
// requests that none of them started (person_input_watch.cpp).
void watch_person_input(App& app, App::WindowRecord& record);
// Main thread: whether a press of the person is left for one hand-off to the desktop; takes it.
bool take_input_for_handoff(App& app);

// The shell's own command groups, registered before the application's plug-ins are initialised.
void add_core_plugins(App& app);

// Main thread: the web context for a data folder, made on first use.
WebKitWebContext* web_context_for(App& app, const std::string& data_folder);

// Bridge: wires the page-side invoke channel into a new web view's content manager.
void attach_bridge(App& app, App::WindowRecord& record);

// Page scripts that every page of every web view gets, in order: the bridge, the plug-ins' parts
// of it, then the plug-ins' page scripts.
void add_page_scripts(App& app, WebKitUserContentManager* content);

}  // namespace shell
