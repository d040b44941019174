// The window-state plug-in: remembers every window's geometry and flags across runs. The table
// is read once while the application is built, kept up to date from the windows' own events, and
// written at a normal exit and when a page asks. Its rules live in window_state_file.cpp; this
// file applies them to real windows, on the main thread.

#include <gtk/gtk.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <optional>
#include <vector>

#include "app/native.h"
#include "shell/commands.h"
#include "shell/main_thread.h"
#include "shell/invoke.h"
#include "shell/plugins.h"
#include "plugins/window_state/window_state.h"

namespace shell::js {
extern const std::string_view window_state;
}

namespace shell {
namespace {

using namespace window_state;

int scale_of(GtkWindow* window) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window))); }

// The toolkit works in logical pixels; the record keeps physical ones.
std::int32_t to_physical(int logical, int scale) {
  return static_cast<std::int32_t>(std::clamp<long long>(static_cast<long long>(logical) * scale,
                                                         INT32_MIN, INT32_MAX));
}
int to_logical(std::int64_t physical, int scale) {
  return static_cast<int>(std::clamp<std::int64_t>(physical / scale, INT_MIN, INT_MAX));
}

GdkWindowState toolkit_state(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  return native ? gdk_window_get_state(native) : static_cast<GdkWindowState>(0);
}

bool is_minimized(GtkWindow* window) { return toolkit_state(window) & GDK_WINDOW_STATE_ICONIFIED; }

Point outer_position(GtkWindow* window) {
  int x = 0, y = 0;
  gtk_window_get_position(window, &x, &y);
  int scale = scale_of(window);
  return {to_physical(x, scale), to_physical(y, scale)};
}

Size inner_size(GtkWindow* window) {
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  int scale = scale_of(window);
  return {static_cast<std::uint32_t>(std::max(0, to_physical(width, scale))),
          static_cast<std::uint32_t>(std::max(0, to_physical(height, scale)))};
}

WindowSnapshot snapshot(GtkWindow* window) {
  WindowSnapshot now;
  now.maximized = gtk_window_is_maximized(window);
  now.minimized = is_minimized(window);
  now.fullscreen = toolkit_state(window) & GDK_WINDOW_STATE_FULLSCREEN;
  now.decorated = gtk_window_get_decorated(window);
  now.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  Size size = inner_size(window);
  now.width = size.width;
  now.height = size.height;
  Point position = outer_position(window);
  now.x = position.x;
  now.y = position.y;
  return now;
}

std::vector<MonitorArea> monitors_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  std::vector<MonitorArea> areas;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    GdkRectangle work;
    gdk_monitor_get_workarea(monitor, &work);
    int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    areas.push_back({to_physical(area.x, scale), to_physical(area.y, scale),
                     to_physical(area.width, scale), to_physical(area.height, scale),
                     to_physical(work.width, scale), to_physical(work.height, scale)});
  }
  return areas;
}

void show_and_focus(GtkWindow* window) {
  gtk_widget_show(GTK_WIDGET(window));
  gtk_window_present(window);
}

void apply(GtkWindow* window, const RestorePlan& plan) {
  int scale = scale_of(window);
  if (plan.decorated) gtk_window_set_decorated(window, *plan.decorated);
  if (plan.position) {
    gtk_window_move(window, to_logical(plan.position->x, scale), to_logical(plan.position->y, scale));
  }
  if (plan.size) {
    gtk_window_resize(window, std::max(1, to_logical(plan.size->width, scale)),
                      std::max(1, to_logical(plan.size->height, scale)));
  }
  // The toolkit sends a new geometry at its next layout, but a maximize request at once: send the
  // geometry now, so the window manager has it as the place to return to when unmaximizing.
  if ((plan.position || plan.size) && gtk_widget_get_visible(GTK_WIDGET(window))) {
    gtk_container_check_resize(GTK_CONTAINER(window));
  }
  if (plan.maximize) gtk_window_maximize(window);
  if (plan.fullscreen) {
    if (*plan.fullscreen) {
      gtk_window_fullscreen(window);
    } else {
      gtk_window_unfullscreen(window);
    }
  }
  if (plan.show) show_and_focus(window);
}

// The flag set a page asked for: absent or null means all of them.
std::expected<std::uint32_t, std::string> read_flags(const Call& call) {
  const Json& args = call.args();
  if (!args.is_object()) return ALL;
  auto it = args.find("flags");
  if (it == args.end() || it->is_null()) return ALL;
  std::uint64_t bits = 0;
  if (it->is_number_unsigned()) {
    bits = it->get<std::uint64_t>();
  } else if (it->is_number_integer()) {
    return std::unexpected(
        call.args_error("flags", "invalid value: integer `" + it->dump() + "`, expected u32"));
  } else {
    return std::unexpected(call.args_error("flags", type_error(*it, "u32")));
  }
  if (bits > UINT32_MAX) {
    return std::unexpected(call.args_error(
        "flags", "invalid value: integer `" + std::to_string(bits) + "`, expected u32"));
  }
  if (bits > ALL) return std::unexpected("Invalid state flags bits: " + std::to_string(bits));
  return static_cast<std::uint32_t>(bits);
}

class WindowStatePlugin;

// One tracked window: what its listener saw last, so that it can tell a move from a resize.
struct Tracker {
  WindowStatePlugin* plugin;
  std::string label;
  std::optional<Point> position;
  std::optional<Size> size;
};

class WindowStatePlugin final : public Plugin {
 public:
  explicit WindowStatePlugin(WindowStateOptions options) : file_name_(std::move(options.file_name)) {}

  std::string_view name() const noexcept override { return "window-state"; }
  std::string_view bridge_script() const noexcept override { return js::window_state; }

  std::expected<void, Error> initialize(App& app) override {
    app_ = &app;
    // Whatever goes wrong here, the application starts with an empty table.
    if (auto location = locate_state_file(app.context().config.identifier, file_name_)) {
      table_ = load_state_file(location->path);
    }
    return {};
  }

  static const CommandTable<WindowStatePlugin>& table() {
    using P = WindowStatePlugin;
    static const auto commands =
        CommandTable<P>()
            .sync("filename", [](P& plugin, Call&) -> Answer { return plugin.file_name_; })
            .async("save_window_state",
                   [](P& plugin, Call& call, Responder responder) {
                     auto flags = read_flags(call);
                     if (!flags) return responder.reject(flags.error());
                     run_on_main(
                         [&plugin, flags = *flags, responder = std::move(responder)]() mutable {
                           answer(responder, plugin.save(flags));
                         });
                   })
            .async("restore_state", [](P& plugin, Call& call, Responder responder) {
              auto label = call.string("label");
              if (!label) return responder.reject(label.error());
              auto flags = read_flags(call);
              if (!flags) return responder.reject(flags.error());
              run_on_main([&plugin, label = std::move(*label), flags = *flags,
                           responder = std::move(responder)]() mutable {
                auto* record = plugin.app_->impl().on_main.window_record(label);
                if (!record) {
                  responder.reject("Couldn't find window with label: " + label);
                  return;
                }
                answer(responder, plugin.restore(label, record->window, flags));
              });
            });
    return commands;
  }

  bool handle(std::string_view command, Invoke& call) override {
    return table().dispatch(*this, command, call);
  }
  std::vector<std::string_view> commands() const override { return table().names(); }

  void window_created(Window& window) override {
    auto* record = app_->impl().on_main.window_record(window.label());
    if (!record) return;
    (void)restore(window.label(), record->window, ALL);
    {
      std::lock_guard lock(table_mutex_);
      table_.try_emplace(window.label());
    }
    // The generic event signal comes before the specific ones, so this listener sees every close
    // request, also one that the application's own close handler then cancels.
    connect(record->window, "event",
            [tracker = Tracker{this, window.label(), std::nullopt, std::nullopt}](
                GtkWidget* widget, GdkEvent* event) mutable {
              return on_event(widget, event, &tracker);
            });
  }

  void exiting(App&) override { (void)save(ALL); }

 private:
  static void answer(Responder& responder, const std::expected<void, Error>& outcome) {
    if (outcome) {
      responder.resolve();
    } else {
      responder.reject(outcome.error().message);
    }
  }

  static gboolean on_event(GtkWidget* widget, GdkEvent* event, Tracker* tracker) {
    if (event->type == GDK_CONFIGURE && event->configure.window == gtk_widget_get_window(widget)) {
      tracker->plugin->configured(*tracker, GTK_WINDOW(widget));
    } else if (event->type == GDK_DELETE) {
      tracker->plugin->close_requested(tracker->label, GTK_WINDOW(widget));
    }
    return FALSE;
  }

  // Main thread. The toolkit has taken the new geometry in before the event is handed on.
  void configured(Tracker& tracker, GtkWindow* window) {
    Point position = outer_position(window);
    Size size = inner_size(window);
    bool moved = tracker.position != position;
    bool resized = tracker.size != size;
    tracker.position = position;
    tracker.size = size;
    if (!moved && !resized) return;
    // What a restore does to the window is not a move or resize of the user's.
    std::unique_lock guard(restore_guard_, std::try_to_lock);
    if (!guard.owns_lock()) return;
    bool minimized = is_minimized(window);
    bool maximized = gtk_window_is_maximized(window);
    std::lock_guard lock(table_mutex_);
    WindowStateRecord& record = table_[tracker.label];
    if (moved) record_move(record, ALL, minimized, position.x, position.y);
    if (resized) record_resize(record, ALL, maximized, minimized, size.width, size.height);
  }

  void close_requested(const std::string& label, GtkWindow* window) {
    std::lock_guard lock(table_mutex_);
    update_record(table_[label], snapshot(window), ALL);
  }

  // Main thread. Restores never run the main loop, so the window's listener never finds the
  // guard held by its own thread.
  std::expected<void, Error> restore(const std::string& label, GtkWindow* window,
                                     std::uint32_t flags) {
    std::lock_guard guard(restore_guard_);
    std::lock_guard lock(table_mutex_);
    auto saved = table_.find(label);
    std::optional<RestorePlan> plan;
    if (saved != table_.end()) plan = plan_restore(saved->second, flags, monitors_of(window));
    if (plan) {
      apply(window, *plan);
      return {};
    }
    WindowStateRecord current;
    update_record(current, snapshot(window), flags);
    table_[label] = current;
    if (has(flags, VISIBLE)) show_and_focus(window);
    return {};
  }

  // Main thread: the windows are asked for their state.
  std::expected<void, Error> save(std::uint32_t flags) {
    auto location = locate_state_file(app_->context().config.identifier, file_name_);
    if (!location) return std::unexpected(location.error());
    std::lock_guard lock(table_mutex_);
    for (auto& [label, record] : table_) {
      // A window that is gone keeps what was recorded while it existed.
      if (auto* window = app_->impl().on_main.window_record(label)) {
        update_record(record, snapshot(window->window), flags);
      }
    }
    return write_state_file(*location, table_);
  }

  App* app_ = nullptr;
  std::string file_name_;
  std::mutex table_mutex_;
  StateTable table_;
  std::mutex restore_guard_;
};

}  // namespace

std::unique_ptr<Plugin> make_window_state_plugin(WindowStateOptions options) {
  return std::make_unique<WindowStatePlugin>(std::move(options));
}

}  // namespace shell
