// The `window` group: what a page may read of its window and the few changes it may make.
// Positions and sizes are in physical pixels: GTK's logical pixels times the window's scale.
// Every command takes an optional "label" naming the window; without it, the caller's window.

#include <gtk/gtk.h>

#include <cctype>

#include "app/native.h"
#include "core/group.h"
#include "base/display_text.h"

namespace shell::core {
namespace {

Json point(double x, double y) {
  return {{"x", x}, {"y", y}};
}
Json size(int width, int height) {
  return {{"width", width}, {"height", height}};
}
Json position_of(const PhysicalRect& r) {
  return point(r.x, r.y);
}
Json size_of(const PhysicalRect& r) {
  return size(r.width, r.height);
}

int scale_of(GtkWindow* window) {
  return gtk_widget_get_scale_factor(GTK_WIDGET(window));
}

bool has_state(GtkWindow* window, GdkWindowState flag) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  return native && (gdk_window_get_state(native) & flag) != 0;
}

Json monitor_json(GdkMonitor* monitor) {
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? Json(model) : Json(nullptr)},
          {"position", point(area.x * scale, area.y * scale)},
          {"size", size(area.width * scale, area.height * scale)},
          {"workArea",
           {{"position", point(work.x * scale, work.y * scale)},
            {"size", size(work.width * scale, work.height * scale)}}},
          {"scaleFactor", scale}};
}

std::string lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// GTK's own notion of a dark look: the application asks for the dark variant, or the theme is
// a dark one by name ("Adwaita-dark", "Adwaita:dark").
std::string theme_of(GtkWindow* window) {
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window));
  gboolean prefer_dark = FALSE;
  gchar* raw_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &raw_name, nullptr);
  GCharPtr name(raw_name);
  std::string theme = name ? lowercase(name.get()) : "";
  bool dark = prefer_dark || theme.ends_with("-dark") || theme.ends_with(":dark");
  return dark ? "dark" : "light";
}

struct Point {
  double x = 0, y = 0;
};

PhysicalRect inner_position(GtkWindow* window) {
  const int scale = scale_of(window);
  int x = 0, y = 0;
  if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window))) {
    gdk_window_get_origin(native, &x, &y);
  } else {
    gtk_window_get_position(window, &x, &y);
  }
  return {x * scale, y * scale, 0, 0};
}

PhysicalRect inner_size(GtkWindow* window) {
  const int scale = scale_of(window);
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  return {0, 0, width * scale, height * scale};
}

PhysicalRect outer_frame(GtkWindow* window) {
  const int scale = scale_of(window);
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  if (!native) {
    auto at = inner_position(window);
    auto extent = inner_size(window);
    return {at.x, at.y, extent.width, extent.height};
  }
  GdkRectangle frame;
  gdk_window_get_frame_extents(native, &frame);
  return {frame.x * scale, frame.y * scale, frame.width * scale, frame.height * scale};
}

Point cursor_position(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  double x = 0, y = 0;
  if (pointer) gdk_device_get_position_double(pointer, nullptr, &x, &y);
  const int scale = scale_of(window);
  return {x * scale, y * scale};
}

using WindowGetter = std::function<Json(App::WindowRecord&)>;
using Table = CommandTable<CoreState>;

// The window a command is about, given to op.
Answer with_window(CoreState& state, Call& call, const WindowGetter& op) {
  auto label = read_target_label(call, call.window_label());
  if (!label) return std::unexpected(label.error());
  App::WindowRecord* record = state.app.impl().on_main.window_record(*label);
  if (!record) return std::unexpected("window `" + *label + "` not found");
  return op(*record);
}

Table::Sync on(WindowGetter getter) {
  return [getter = std::move(getter)](CoreState& state, Call& call) {
    return with_window(state, call, getter);
  };
}

Table::Sync change(std::function<void(App::WindowRecord&)> op) {
  return [op = std::move(op)](CoreState& state, Call& call) {
    return with_window(state, call, [&](App::WindowRecord& r) {
      op(r);
      return Json(nullptr);
    });
  };
}

Json all_monitors() {
  GdkDisplay* display = gdk_display_get_default();
  Json list = Json::array();
  for (int i = 0, n = display ? gdk_display_get_n_monitors(display) : 0; i < n; ++i) {
    list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  }
  return list;
}

// The monitor whose area holds the point (physical pixels), or null: GDK's own look-up would
// answer the nearest monitor for a point outside them all.
Answer monitor_from_point(CoreState&, Call& call) {
  auto x = call.number("x");
  if (!x) return std::unexpected(x.error());
  auto y = call.number("y");
  if (!y) return std::unexpected(y.error());
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0, n = display ? gdk_display_get_n_monitors(display) : 0; i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const double s = gdk_monitor_get_scale_factor(monitor);
    if (*x >= area.x * s && *x < (area.x + area.width) * s && *y >= area.y * s &&
        *y < (area.y + area.height) * s) {
      return monitor_json(monitor);
    }
  }
  return nullptr;
}

void start_dragging(GtkWindow* window) {
  auto at = cursor_position(window);
  const int scale = scale_of(window);
  // The window manager takes the move over from the pointer's current press.
  gtk_window_begin_move_drag(window, 1, static_cast<int>(at.x / scale),
                             static_cast<int>(at.y / scale), GDK_CURRENT_TIME);
}

const Table& table() {
  static const Table commands = [] {
    Table t;
    t.sync("get_all_windows",
           [](CoreState& state, Call&) -> Answer { return state.app.window_labels(); });
    t.sync("available_monitors", [](CoreState&, Call&) -> Answer { return all_monitors(); });
    const std::pair<std::string_view, WindowGetter> getters[] = {
        {"scale_factor", [](auto& r) { return Json(scale_of(r.window)); }},
        {"inner_position", [](auto& r) { return position_of(inner_position(r.window)); }},
        {"outer_position", [](auto& r) { return position_of(outer_frame(r.window)); }},
        {"inner_size", [](auto& r) { return size_of(inner_size(r.window)); }},
        {"outer_size", [](auto& r) { return size_of(outer_frame(r.window)); }},
        {"is_fullscreen",
         [](auto& r) { return Json(has_state(r.window, GDK_WINDOW_STATE_FULLSCREEN)); }},
        {"is_minimized",
         [](auto& r) { return Json(has_state(r.window, GDK_WINDOW_STATE_ICONIFIED)); }},
        {"is_maximized", [](auto& r) { return Json(gtk_window_is_maximized(r.window) != FALSE); }},
        {"is_always_on_top",
         [](auto& r) { return Json(has_state(r.window, GDK_WINDOW_STATE_ABOVE)); }},
        {"is_focused", [](auto& r) { return Json(gtk_window_is_active(r.window) != FALSE); }},
        {"is_decorated", [](auto& r) { return Json(gtk_window_get_decorated(r.window) != FALSE); }},
        {"is_resizable", [](auto& r) { return Json(gtk_window_get_resizable(r.window) != FALSE); }},
        // GTK has no separate switch for these: a window that cannot be resized cannot be
        // maximised either, and every normal window can be minimised.
        {"is_maximizable",
         [](auto& r) { return Json(gtk_window_get_resizable(r.window) != FALSE); }},
        {"is_minimizable",
         [](auto& r) {
           return Json(gtk_window_get_type_hint(r.window) == GDK_WINDOW_TYPE_HINT_NORMAL);
         }},
        {"is_closable", [](auto& r) { return Json(gtk_window_get_deletable(r.window) != FALSE); }},
        {"is_visible",
         [](auto& r) { return Json(gtk_widget_get_visible(GTK_WIDGET(r.window)) != FALSE); }},
        {"is_enabled",
         [](auto& r) { return Json(gtk_widget_get_sensitive(GTK_WIDGET(r.window)) != FALSE); }},
        {"title",
         [](auto& r) {
           const char* title = gtk_window_get_title(r.window);
           return Json(title ? title : "");
         }},
        {"theme", [](auto& r) { return Json(theme_of(r.window)); }},
        {"current_monitor",
         [](auto& r) {
           GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(r.window));
           GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(r.window));
           GdkMonitor* monitor =
               native ? gdk_display_get_monitor_at_window(display, native) : nullptr;
           return monitor ? monitor_json(monitor) : Json(nullptr);
         }},
        {"primary_monitor",
         [](auto& r) {
           GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(r.window));
           GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
           return monitor ? monitor_json(monitor) : Json(nullptr);
         }},
        {"cursor_position",
         [](auto& r) {
           auto p = cursor_position(r.window);
           return point(p.x, p.y);
         }},
        // Android activities and iOS scenes have no counterpart on a Linux desktop.
        {"activity_name", [](auto&) { return Json(nullptr); }},
        {"scene_identifier", [](auto&) { return Json(nullptr); }},
    };
    for (const auto& [name, getter] : getters) t.sync(name, on(getter));
    t.sync("monitor_from_point", monitor_from_point);
    // The same road as the window manager's close button: a delete event, which the
    // application's close handler sees and may refuse.
    t.sync("close", change([](auto& r) { gtk_window_close(r.window); }));
    t.sync("maximize", change([](auto& r) { gtk_window_maximize(r.window); }));
    t.sync("minimize", change([](auto& r) { gtk_window_iconify(r.window); }));
    t.sync("start_dragging", change([](auto& r) { start_dragging(r.window); }));
    t.sync("internal_toggle_maximize", change([](auto& r) {
             if (!gtk_window_get_resizable(r.window)) return;
             if (gtk_window_is_maximized(r.window)) {
               gtk_window_unmaximize(r.window);
             } else {
               gtk_window_maximize(r.window);
             }
           }));
    t.sync("set_title", [](CoreState& state, Call& call) -> Answer {
      auto title = call.string("value");
      if (!title) return std::unexpected(title.error());
      return with_window(state, call, [&](App::WindowRecord& r) {
        gtk_window_set_title(r.window, display_text(*title).c_str());
        return Json(nullptr);
      });
    });
    return t;
  }();
  return commands;
}

}  // namespace

std::unique_ptr<Plugin> make_window_group(std::shared_ptr<CoreState> state) {
  return std::make_unique<CoreGroup>("window", table(), std::move(state));
}

}  // namespace shell::core
