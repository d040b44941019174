#pragma once

// The shell's native side: GTK and WebKit objects behind the App and its windows. Internal to
// the shell; main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <string>

#include "shell/app.h"
#include "app/gobject.h"

namespace shell {

struct App::Native {
  GPtr<GtkApplication> gtk_app;
  // One web context per data folder; the local page scheme is registered on each.
  std::map<std::string, GPtr<WebKitWebContext>, std::less<>> contexts;
};

struct App::WindowRecord {
  App* app = nullptr;
  std::string label;
  GtkWindow* window = nullptr;       // owned by GTK's top-level list
  WebKitWebView* webview = nullptr;  // a child of window
  WebKitUserContentManager* content = nullptr;
  WindowConfig config;
  WindowEventHandler event_handler;
  GPtr<GdkPixbuf> icon;
  // A link that the person chose from the context menu, until its navigation has been decided.
  std::string chosen_link;
};

// The shell's own command groups, registered before the application's plug-ins are initialised.
void add_core_plugins(App& app);

// Main thread: the web context for a data folder, made on first use.
WebKitWebContext* web_context_for(App& app, const std::string& data_folder);

// Bridge: wires the page-side invoke channel into a new web view's content manager.
void attach_bridge(App& app, App::WindowRecord& record);

// Page scripts that every page of every web view gets, in order: the context's scripts, then
// the plug-ins' own.
void add_page_scripts(App& app, WebKitUserContentManager* content);

}  // namespace shell
