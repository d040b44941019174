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
#include <vector>

#include "shell/app.h"
#include "shell/app_context.h"
#include "app/gobject.h"
#include "shell/guarded.h"

namespace shell {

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
};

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
