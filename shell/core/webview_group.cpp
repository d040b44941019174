// The `webview` group: the web views by label, their place in their window and their zoom.
// Every command but get_all_webviews takes an optional "label"; without it, the caller's web view.

#include "app/native.h"
#include "core/group.h"

namespace shell::core {
namespace {

// The web view a command is about, given to op.
Answer with_webview(CoreState& state, Call& call,
                    const std::function<Json(App::WindowRecord&)>& op) {
  auto label = read_target_label(call, call.webview_label());
  if (!label) return std::unexpected(label.error());
  App::WindowRecord* record = state.app.impl().on_main.window_record(*label);
  if (!record) return std::unexpected("webview `" + *label + "` not found");
  return op(*record);
}

const CommandTable<CoreState>& table() {
  static const auto commands =
      CommandTable<CoreState>()
          // Each window of this shell holds one web view, under the window's own label.
          .sync("get_all_webviews",
                [](CoreState& state, Call&) -> Answer {
                  Json list = Json::array();
                  for (const auto& label : state.app.window_labels()) {
                    list.push_back({{"label", label}, {"windowLabel", label}});
                  }
                  return list;
                })
          // Relative to the window's client area, in physical pixels.
          .sync("webview_position",
                [](CoreState& state, Call& call) {
                  return with_webview(state, call, [](App::WindowRecord& r) {
                    int x = 0, y = 0;
                    gtk_widget_translate_coordinates(GTK_WIDGET(r.webview), GTK_WIDGET(r.window), 0,
                                                     0, &x, &y);
                    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(r.webview));
                    return Json{{"x", x * scale}, {"y", y * scale}};
                  });
                })
          .sync("webview_size",
                [](CoreState& state, Call& call) {
                  return with_webview(state, call, [](App::WindowRecord& r) {
                    GtkAllocation area;
                    gtk_widget_get_allocation(GTK_WIDGET(r.webview), &area);
                    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(r.webview));
                    return Json{{"width", area.width * scale}, {"height", area.height * scale}};
                  });
                })
          .sync("set_webview_zoom",
                [](CoreState& state, Call& call) -> Answer {
                  auto value = call.number("value");
                  if (!value) return std::unexpected(value.error());
                  if (*value <= 0) {
                    return std::unexpected(
                        call.args_error("value", "the zoom factor must be greater than 0"));
                  }
                  return with_webview(state, call, [&](App::WindowRecord& r) {
                    webkit_web_view_set_zoom_level(r.webview, *value);
                    return Json(nullptr);
                  });
                })
          // The developer tools are switched off in every web view this shell makes (the
          // settings' developer extras), so there is nothing to show or hide.
          .sync("internal_toggle_devtools", [](CoreState& state, Call& call) {
            return with_webview(state, call, [](App::WindowRecord&) { return Json(nullptr); });
          });
  return commands;
}

}  // namespace

std::unique_ptr<Plugin> make_webview_group(std::shared_ptr<CoreState> state) {
  return std::make_unique<CoreGroup>("webview", table(), std::move(state));
}

}  // namespace shell::core
