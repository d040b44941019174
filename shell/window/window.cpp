#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <span>
#include <utility>

#include "app/native.h"
#include "shell/fatal.h"
#include "shell/main_thread.h"

namespace shell {

bool is_valid_label(std::string_view label) noexcept {
  return !label.empty() && std::ranges::all_of(label, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '/' || c == ':' || c == '_';
  });
}

// Signal handlers: static functions that work on the window's record. The record outlives every
// handler: each is connected through WindowRecord::connect_handler, and the window's "destroy"
// handler disconnects them all before it deletes the record.
struct WindowCallbacks {
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, App::WindowRecord* record) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;  // responses keep the engine's default handling
    }
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto target = web::Url::parse(uri ? uri : "");
    const bool gesture = by_person(record, uri, action);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // This shell opens no second window: the hook decides what becomes of the address.
      if (target && record->config.on_new_window) record->config.on_new_window(*target, gesture);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (!record->config.on_navigation) return FALSE;
    // An address the URL parser refuses is never shown.
    if (!target || !record->config.on_navigation(*target, gesture)) {
      webkit_policy_decision_ignore(decision);
    } else {
      webkit_policy_decision_use(decision);
    }
    return TRUE;
  }

  // window.open() arrives here rather than as a new-window policy decision.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action,
                              App::WindowRecord* record) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto target = web::Url::parse(uri ? uri : "");
    if (target && record->config.on_new_window) {
      record->config.on_new_window(*target, by_person(record, uri, action));
    }
    return nullptr;  // no second window
  }

  // The engine does not count a choice from its context menu as the person's gesture, so the
  // link chosen there is remembered and its navigation counts as the person's.
  static bool by_person(App::WindowRecord* record, const char* uri,
                        WebKitNavigationAction* action) {
    if (webkit_navigation_action_is_user_gesture(action)) return true;
    if (record->chosen_link.empty() || !uri || record->chosen_link != uri) return false;
    record->chosen_link.clear();
    return true;
  }

  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, App::WindowRecord* record) {
    const char* link = webkit_hit_test_result_get_link_uri(hit);
    if (!link) return FALSE;
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
      auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
      auto stock = webkit_context_menu_item_get_stock_action(entry);
      if (stock != WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK &&
          stock != WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW) {
        continue;
      }
      GAction* action = webkit_context_menu_item_get_gaction(entry);
      if (!action || !G_IS_SIMPLE_ACTION(action)) continue;
      // The window may be gone when the item is chosen: the label is looked up again then.
      connect(action, "activate",
              [app = record->app, label = record->label, chosen = std::string(link)](GSimpleAction*,
                                                                                     GVariant*) {
                if (auto* window = app->impl().on_main.window_record(label)) window->chosen_link = chosen;
              });
    }
    return FALSE;  // the engine shows its menu as it is
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event,
                              App::WindowRecord* record) {
    if (!record->config.on_page_load) return;
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
    const char* uri = webkit_web_view_get_uri(view);
    auto url = web::Url::parse(uri ? uri : "");
    if (!url) return;
    Window window(*record->app, record->label);
    record->config.on_page_load(
        window, *url, event == WEBKIT_LOAD_STARTED ? PageLoadEvent::started : PageLoadEvent::finished);
  }

  static gboolean on_delete_event(App::WindowRecord* record) {
    WindowEvent event(WindowEventKind::close_requested);
    if (record->event_handler) {
      Window window(*record->app, record->label);
      auto handler = record->event_handler;  // the handler may replace itself
      handler(window, event);
    }
    return event.close_prevented() ? TRUE : FALSE;
  }

  static gboolean on_configure_event(App::WindowRecord* record) {
    notify(record, WindowEventKind::moved);
    notify(record, WindowEventKind::resized);
    return FALSE;
  }

  static gboolean on_first_map(GtkWidget* widget, App::WindowRecord* record) {
    g_signal_handler_disconnect(widget, std::exchange(record->first_map_handler, 0));
    UniquePtr<GList, g_list_free> list(nullptr);
    for (auto it = record->icons.rbegin(); it != record->icons.rend(); ++it) {
      list.reset(g_list_prepend(list.release(), it->get()));
    }
    gtk_window_set_icon_list(record->window, list.get());
    // GTK puts the pictures into _NET_WM_ICON only if they fit one request of 262,144 numbers;
    // otherwise they go to the WM_HINTS pixmap alone. A window manager that took the window on
    // while it had no icon may have written a default picture of its own into _NET_WM_ICON, now
    // or in answer to GTK's clearing it, and it prefers that to the pixmap. Clearing such a
    // picture once the hints are in place leaves the window as an icon given before the map
    // would have; a picture of the icon's own size (a window manager's copy) stays.
    std::int64_t numbers = 0;
    for (const auto& icon : record->icons) {
      numbers +=
          std::int64_t{gdk_pixbuf_get_width(icon.get())} * gdk_pixbuf_get_height(icon.get()) + 2;
    }
    if (numbers > 262144) {
      GdkWindow* window = gtk_widget_get_window(widget);
      gdk_window_set_events(window, static_cast<GdkEventMask>(gdk_window_get_events(window) |
                                                              GDK_PROPERTY_CHANGE_MASK));
      record->connect_handler(widget, "property-notify-event",
                              [record](GtkWidget* w, GdkEventProperty* event) {
                                return on_property_notify(w, event, record);
                              });
      clear_foreign_wm_icon(window, record->icons.front().get());
    }
    return FALSE;
  }

  static gboolean on_property_notify(GtkWidget* widget, GdkEventProperty* event,
                                     App::WindowRecord* record) {
    if (event->atom == gdk_atom_intern_static_string("_NET_WM_ICON") &&
        event->state == GDK_PROPERTY_NEW_VALUE) {
      clear_foreign_wm_icon(gtk_widget_get_window(widget), record->icons.front().get());
    }
    return FALSE;
  }

  // `first` is the window's first icon picture, the one GTK would write first.
  static void clear_foreign_wm_icon(GdkWindow* window, GdkPixbuf* first) {
    const GdkAtom property = gdk_atom_intern_static_string("_NET_WM_ICON");
    GdkAtom type = GDK_NONE;
    gint format = 0;
    gint length = 0;
    guchar* data = nullptr;
    // The first picture's width and height; GDK hands 32-bit items over as longs.
    if (!gdk_property_get(window, property, gdk_atom_intern_static_string("CARDINAL"), 0,
                          2 * sizeof(gulong), FALSE, &type, &format, &length, &data)) {
      return;
    }
    const UniquePtr<guchar, g_free> owned(data);
    const auto* size = reinterpret_cast<const gulong*>(data);
    const bool own = format == 32 && length >= static_cast<gint>(2 * sizeof(gulong)) &&
                     size[0] == static_cast<gulong>(gdk_pixbuf_get_width(first)) &&
                     size[1] == static_cast<gulong>(gdk_pixbuf_get_height(first));
    if (!own) gdk_property_delete(window, property);
  }

  static void on_destroy(App::WindowRecord* record) {
    notify(record, WindowEventKind::destroyed);
    record->disconnect_handlers();
    record->app->impl().forget_window(record->label);  // deletes record
  }

  static void notify(App::WindowRecord* record, WindowEventKind kind) {
    if (!record->event_handler) return;
    WindowEvent event(kind);
    Window window(*record->app, record->label);
    auto handler = record->event_handler;
    handler(window, event);
  }
};

std::expected<Window, Error> App::create_window(WindowConfig config) {
  if (!is_main_thread()) fatal("windows are created on the main thread");
  if (!is_valid_label(config.label)) {
    return std::unexpected(Error{"window label must contain only alphanumeric characters, "
                                 "`/`, `:`, `-` and `_`: " + config.label});
  }
  if (impl_->on_main.window_record(config.label)) {
    return std::unexpected(Error{"a window with label `" + config.label + "` already exists"});
  }
  auto first_base = web::Url::parse(impl_->context.names.local_scheme + "://localhost/");
  auto first_page = web::Url::parse(config.first_page, first_base ? &*first_base : nullptr);
  if (!first_page) {
    return std::unexpected(
        Error{"invalid first page `" + config.first_page + "`: " + first_page.error().message});
  }

  auto record = std::make_unique<WindowRecord>();
  record->app = this;
  record->label = config.label;

  WebKitWebContext* web_context = web_context_for(*this, config.data_folder);
  // Ours until the web view takes its own reference below; the record only borrows it.
  auto content = GPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  record->content = content.get();
  add_page_scripts(*this, record->content);

  auto settings = GPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);

  record->webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                                 "user-content-manager", record->content,
                                                 "settings", settings.get(), nullptr));
  content.reset();  // the web view holds it from here on

  record->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(record->window, config.title.c_str());
  gtk_window_set_default_size(record->window, static_cast<int>(config.width),
                              static_cast<int>(config.height));
  gtk_window_set_resizable(record->window, config.resizable);
  if (config.min_width || config.min_height || config.max_width || config.max_height) {
    GdkGeometry hints{};
    int mask = 0;
    if (config.min_width || config.min_height) {
      hints.min_width = static_cast<int>(config.min_width.value_or(0));
      hints.min_height = static_cast<int>(config.min_height.value_or(0));
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_width || config.max_height) {
      hints.max_width = static_cast<int>(config.max_width.value_or(G_MAXSHORT));
      hints.max_height = static_cast<int>(config.max_height.value_or(G_MAXSHORT));
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(record->window, nullptr, &hints,
                                  static_cast<GdkWindowHints>(mask));
  }
  const std::span<const RgbaImage> icons = config.icons.empty()
                                               ? std::span(&impl_->context.default_window_icon, 1)
                                               : std::span<const RgbaImage>(config.icons);
  for (const RgbaImage& icon : icons) {
    const std::size_t bytes = std::size_t{icon.width} * icon.height * 4;
    if (!icon.width || !icon.height || icon.rgba.size() < bytes) continue;
    // The pixbuf keeps a copy, so the caller's pixels need only live through this call.
    auto copy = GBytesPtr::adopt(g_bytes_new(icon.rgba.data(), bytes));
    record->icons.push_back(GPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        copy.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(icon.width * 4))));
  }
  if (!record->icons.empty()) {
    // Given before the first map, an icon holds the map back: GTK draws one picture into an X
    // pixmap, and the window manager reads that back and converts it before it shows the
    // window. Given as soon as the window is on screen, it is the same icon.
    record->first_map_handler = record->connect_handler(
        record->window, "map-event", [r = record.get()](GtkWidget* widget, GdkEvent*) {
          return WindowCallbacks::on_first_map(widget, r);
        });
  }
  gtk_container_add(GTK_CONTAINER(record->window), GTK_WIDGET(record->webview));
  record->config = std::move(config);

  auto* r = record.get();
  using Callbacks = WindowCallbacks;
  r->connect_handler(
      r->webview, "decide-policy",
      [r](WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        return Callbacks::on_decide_policy(view, decision, type, r);
      });
  r->connect_handler(r->webview, "create",
                     [r](WebKitWebView* view, WebKitNavigationAction* action) {
                       return Callbacks::on_create(view, action, r);
                     });
  r->connect_handler(
      r->webview, "context-menu",
      [r](WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hit) {
        return Callbacks::on_context_menu(view, menu, event, hit, r);
      });
  r->connect_handler(r->webview, "load-changed", [r](WebKitWebView* view, WebKitLoadEvent event) {
    Callbacks::on_load_changed(view, event, r);
  });
  r->connect_handler(r->window, "delete-event",
                     [r](GtkWidget*, GdkEvent*) { return Callbacks::on_delete_event(r); });
  r->connect_handler(r->window, "configure-event", [r](GtkWidget*, GdkEventConfigure*) {
    return Callbacks::on_configure_event(r);
  });
  r->connect_handler(r->window, "focus-in-event", [r](GtkWidget*, GdkEvent*) -> gboolean {
    Callbacks::notify(r, WindowEventKind::focused);
    return FALSE;
  });
  r->connect_handler(r->window, "focus-out-event", [r](GtkWidget*, GdkEvent*) -> gboolean {
    Callbacks::notify(r, WindowEventKind::unfocused);
    return FALSE;
  });
  r->connect_handler(r->window, "destroy", [r](GtkWidget*) { Callbacks::on_destroy(r); });
  attach_bridge(*this, *r);
  watch_person_input(*this, *r);

  impl_->on_main.windows.push_back(std::move(record));
  impl_->live_labels.with([&](auto& labels) { labels.push_back(r->label); });
  gtk_application_add_window(impl_->on_main.gtk_app.get(), r->window);
  if (r->config.fullscreen) gtk_window_fullscreen(r->window);
  webkit_web_view_load_uri(r->webview, first_page->href().c_str());
  // Plug-ins see the window before it is shown, so a restored size and place are its first.
  Window handle(*this, r->label);
  for (auto& plugin : impl_->plugins) plugin->window_created(handle);
  gtk_widget_show_all(GTK_WIDGET(r->window));
  if (r->config.focused) {
    gtk_window_present(r->window);
    gtk_widget_grab_focus(GTK_WIDGET(r->webview));
  }
  return handle;
}

App::WindowRecord* App::Impl::OnMain::window_record(std::string_view label) noexcept {
  for (auto& w : windows) {
    if (w->label == label) return w.get();
  }
  return nullptr;
}

App::WindowRecord* App::Impl::OnMain::window_record_for_view(const void* webview) noexcept {
  for (auto& w : windows) {
    if (w->webview == webview) return w.get();
  }
  return nullptr;
}

std::optional<Window> App::find_window(std::string_view label) {
  bool live = is_main_thread() ? impl_->on_main.window_record(label) != nullptr
                               : impl_->live_labels.with([&](const auto& labels) {
                                   return std::ranges::find(labels, label) != labels.end();
                                 });
  if (!live) return std::nullopt;
  // The window may still go before an operation reaches the main thread; every operation looks
  // the label up again there.
  return Window(*this, std::string(label));
}

std::vector<std::string> App::window_labels() const {
  // The labels are kept in the order the windows were made, as the records are.
  return impl_->live_labels.with([](const auto& labels) { return labels; });
}

void App::Impl::forget_window(std::string_view label) {
  live_labels.with([&](auto& labels) { std::erase(labels, label); });
  std::erase_if(on_main.windows, [&](const auto& w) { return w->label == label; });
}

namespace {

// Carries a window operation to the main thread and runs it there if the window still exists.
std::expected<void, Error> with_record(App& app, const std::string& label,
                                       std::move_only_function<void(App::WindowRecord&)> op) {
  run_on_main([&app, label, op = std::move(op)]() mutable {
    if (auto* record = app.impl().on_main.window_record(label)) op(*record);
  });
  return {};
}

}  // namespace

void Window::navigate(const web::Url& url) const {
  (void)with_record(*app_, label_, [href = url.href()](App::WindowRecord& r) {
    webkit_web_view_load_uri(r.webview, href.c_str());
  });
}

std::expected<void, Error> Window::evaluate_script(std::string script) const {
  return with_record(*app_, label_, [script = std::move(script)](App::WindowRecord& r) {
    webkit_web_view_evaluate_javascript(r.webview, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  });
}

std::expected<void, Error> Window::set_title(std::string title) const {
  return with_record(*app_, label_, [title = std::move(title)](App::WindowRecord& r) {
    gtk_window_set_title(r.window, title.c_str());
  });
}

std::expected<void, Error> Window::unminimize() const {
  return with_record(*app_, label_,
                     [](App::WindowRecord& r) { gtk_window_deiconify(r.window); });
}

std::expected<void, Error> Window::focus() const {
  return with_record(*app_, label_, [](App::WindowRecord& r) {
    gtk_window_present(r.window);
    gtk_widget_grab_focus(GTK_WIDGET(r.webview));
  });
}

std::expected<void, Error> Window::destroy() const {
  return with_record(*app_, label_,
                     [](App::WindowRecord& r) { gtk_widget_destroy(GTK_WIDGET(r.window)); });
}

std::expected<void, Error> Window::on_window_event(WindowEventHandler handler) const {
  // Always queued, so a handler registered during setup takes effect after setup returns.
  post_to_main([app = app_, label = label_, handler = std::move(handler)]() mutable {
    if (auto* record = app->impl().on_main.window_record(label)) record->event_handler = std::move(handler);
  });
  return {};
}


}  // namespace shell
