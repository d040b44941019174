// The `window` group: what a page may read of its window and the few changes it may make.
// Positions and sizes are in physical pixels: GTK's logical pixels times the window's scale.
// Every command takes an optional "label" naming the window; without it, the caller's window.

#include <gtk/gtk.h>

#include <cctype>

#include "app/native.h"
#include "shell/args.h"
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

class WindowGroup final : public CommandGroup {
 public:
  explicit WindowGroup(std::shared_ptr<CoreState> state)
      : CommandGroup("window", {}), state_(std::move(state)) {
    add({{"get_all_windows", [this](Invoke&) -> Answer { return state_->app.window_labels(); }},
         {"available_monitors", [](Invoke&) -> Answer { return all_monitors(); }}});
    add({
        on("scale_factor", [](auto& r) { return Json(scale_of(r.window)); }),
        on("inner_position", [](auto& r) { return position_of(inner_position(r.window)); }),
        on("outer_position", [](auto& r) { return position_of(outer_frame(r.window)); }),
        on("inner_size", [](auto& r) { return size_of(inner_size(r.window)); }),
        on("outer_size", [](auto& r) { return size_of(outer_frame(r.window)); }),
        on("is_fullscreen",
           [](auto& r) { return Json(has_state(r.window, GDK_WINDOW_STATE_FULLSCREEN)); }),
        on("is_minimized",
           [](auto& r) { return Json(has_state(r.window, GDK_WINDOW_STATE_ICONIFIED)); }),
        on("is_maximized",
           [](auto& r) { return Json(gtk_window_is_maximized(r.window) != FALSE); }),
        on("is_always_on_top",
           [](auto& r) { return Json(has_state(r.window, GDK_WINDOW_STATE_ABOVE)); }),
        on("is_focused", [](auto& r) { return Json(gtk_window_is_active(r.window) != FALSE); }),
        on("is_decorated",
           [](auto& r) { return Json(gtk_window_get_decorated(r.window) != FALSE); }),
        on("is_resizable",
           [](auto& r) { return Json(gtk_window_get_resizable(r.window) != FALSE); }),
        // GTK has no separate switch for these: a window that cannot be resized cannot be
        // maximised either, and every normal window can be minimised.
        on("is_maximizable",
           [](auto& r) { return Json(gtk_window_get_resizable(r.window) != FALSE); }),
        on("is_minimizable",
           [](auto& r) {
             return Json(gtk_window_get_type_hint(r.window) == GDK_WINDOW_TYPE_HINT_NORMAL);
           }),
        on("is_closable",
           [](auto& r) { return Json(gtk_window_get_deletable(r.window) != FALSE); }),
        on("is_visible",
           [](auto& r) { return Json(gtk_widget_get_visible(GTK_WIDGET(r.window)) != FALSE); }),
        on("is_enabled",
           [](auto& r) { return Json(gtk_widget_get_sensitive(GTK_WIDGET(r.window)) != FALSE); }),
        on("title",
           [](auto& r) {
             const char* title = gtk_window_get_title(r.window);
             return Json(title ? title : "");
           }),
        on("theme", [](auto& r) { return Json(theme_of(r.window)); }),
        on("current_monitor",
           [](auto& r) {
             GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(r.window));
             GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(r.window));
             GdkMonitor* monitor =
                 native ? gdk_display_get_monitor_at_window(display, native) : nullptr;
             return monitor ? monitor_json(monitor) : Json(nullptr);
           }),
        on("primary_monitor",
           [](auto& r) {
             GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(r.window));
             GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
             return monitor ? monitor_json(monitor) : Json(nullptr);
           }),
        on("cursor_position",
           [](auto& r) {
             auto p = cursor_position(r.window);
             return point(p.x, p.y);
           }),
        // Android activities and iOS scenes have no counterpart on a Linux desktop.
        on("activity_name", [](auto&) { return Json(nullptr); }),
        on("scene_identifier", [](auto&) { return Json(nullptr); }),
    });
    add({
        {"monitor_from_point", [this](Invoke& call) { return monitor_from_point(call); }},
        // The same road as the window manager's close button: a delete event, which the
        // application's close handler sees and may refuse.
        change("close", [](auto& r) { gtk_window_close(r.window); }),
        change("maximize", [](auto& r) { gtk_window_maximize(r.window); }),
        change("minimize", [](auto& r) { gtk_window_iconify(r.window); }),
        change("start_dragging", [](auto& r) { start_dragging(r.window); }),
        change("internal_toggle_maximize",
               [](auto& r) {
                 if (!gtk_window_get_resizable(r.window)) return;
                 if (gtk_window_is_maximized(r.window)) {
                   gtk_window_unmaximize(r.window);
                 } else {
                   gtk_window_maximize(r.window);
                 }
               }),
        {"set_title",
         [this](Invoke& call) -> Answer {
           auto title = read_string_argument(call.args, "set_title", "value");
           if (!title) return std::unexpected(title.error());
           return with_window(call, "set_title", [&](App::WindowRecord& r) {
             gtk_window_set_title(r.window, display_text(*title).c_str());
             return Json(nullptr);
           });
         }},
    });
  }

 private:
  Answer with_window(Invoke& call, std::string_view command, const WindowGetter& op) {
    auto label = read_target_label(call, command, call.window_label);
    if (!label) return std::unexpected(label.error());
    App::WindowRecord* record = state_->app.impl().on_main.window_record(*label);
    if (!record) return std::unexpected("window `" + *label + "` not found");
    return op(*record);
  }

  Command on(std::string_view name, WindowGetter getter) {
    return {name, [this, name, getter = std::move(getter)](Invoke& call) {
              return with_window(call, name, getter);
            }};
  }

  Command change(std::string_view name, std::function<void(App::WindowRecord&)> op) {
    return {name, [this, name, op = std::move(op)](Invoke& call) {
              return with_window(call, name, [&](App::WindowRecord& r) {
                op(r);
                return Json(nullptr);
              });
            }};
  }

  static Json all_monitors() {
    GdkDisplay* display = gdk_display_get_default();
    Json list = Json::array();
    for (int i = 0, n = display ? gdk_display_get_n_monitors(display) : 0; i < n; ++i) {
      list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    }
    return list;
  }

  // The monitor whose area holds the point (physical pixels), or null: GDK's own look-up would
  // answer the nearest monitor for a point outside them all.
  Answer monitor_from_point(Invoke& call) {
    auto x = read_number_argument(call.args, "monitor_from_point", "x");
    if (!x) return std::unexpected(x.error());
    auto y = read_number_argument(call.args, "monitor_from_point", "y");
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

  static void start_dragging(GtkWindow* window) {
    auto at = cursor_position(window);
    const int scale = scale_of(window);
    // The window manager takes the move over from the pointer's current press.
    gtk_window_begin_move_drag(window, 1, static_cast<int>(at.x / scale),
                               static_cast<int>(at.y / scale), GDK_CURRENT_TIME);
  }

  std::shared_ptr<CoreState> state_;
};

}  // namespace

std::unique_ptr<Plugin> make_window_group(std::shared_ptr<CoreState> state) {
  return std::make_unique<WindowGroup>(std::move(state));
}

}  // namespace shell::core
