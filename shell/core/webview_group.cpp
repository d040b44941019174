// The `webview` group: the web views by label, their place in their window and their zoom.
// Every command but get_all_webviews takes an optional "label"; without it, the caller's web view.

#include "app/native.h"
#include "shell/args.h"
#include "core/group.h"

namespace shell::core {
namespace {

class WebviewGroup final : public CommandGroup {
 public:
  explicit WebviewGroup(std::shared_ptr<CoreState> state)
      : CommandGroup("webview", {}), state_(std::move(state)) {
    add({
        // Each window of this shell holds one web view, under the window's own label.
        {"get_all_webviews",
         [this](Invoke&) -> Answer {
           Json list = Json::array();
           for (const auto& label : state_->app.window_labels()) {
             list.push_back({{"label", label}, {"windowLabel", label}});
           }
           return list;
         }},
        // Relative to the window's client area, in physical pixels.
        {"webview_position",
         [this](Invoke& call) {
           return with_webview(call, "webview_position", [](App::WindowRecord& r) {
             int x = 0, y = 0;
             gtk_widget_translate_coordinates(GTK_WIDGET(r.webview), GTK_WIDGET(r.window), 0, 0, &x,
                                              &y);
             const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(r.webview));
             return Json{{"x", x * scale}, {"y", y * scale}};
           });
         }},
        {"webview_size",
         [this](Invoke& call) {
           return with_webview(call, "webview_size", [](App::WindowRecord& r) {
             GtkAllocation area;
             gtk_widget_get_allocation(GTK_WIDGET(r.webview), &area);
             const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(r.webview));
             return Json{{"width", area.width * scale}, {"height", area.height * scale}};
           });
         }},
        {"set_webview_zoom",
         [this](Invoke& call) -> Answer {
           auto value = read_number_argument(call.args, "set_webview_zoom", "value");
           if (!value) return std::unexpected(value.error());
           if (*value <= 0) {
             return std::unexpected(
                 args_error("set_webview_zoom", "value", "the zoom factor must be greater than 0"));
           }
           return with_webview(call, "set_webview_zoom", [&](App::WindowRecord& r) {
             webkit_web_view_set_zoom_level(r.webview, *value);
             return Json(nullptr);
           });
         }},
        // The developer tools are switched off in every web view this shell makes (the
        // settings' developer extras), so there is nothing to show or hide.
        {"internal_toggle_devtools",
         [this](Invoke& call) {
           return with_webview(call, "internal_toggle_devtools",
                               [](App::WindowRecord&) { return Json(nullptr); });
         }},
    });
  }

 private:
  Answer with_webview(Invoke& call, std::string_view command,
                      const std::function<Json(App::WindowRecord&)>& op) {
    auto label = read_target_label(call, command, call.webview_label);
    if (!label) return std::unexpected(label.error());
    App::WindowRecord* record = state_->app.impl().on_main.window_record(*label);
    if (!record) return std::unexpected("webview `" + *label + "` not found");
    return op(*record);
  }

  std::shared_ptr<CoreState> state_;
};

}  // namespace

std::unique_ptr<Plugin> make_webview_group(std::shared_ptr<CoreState> state) {
  return std::make_unique<WebviewGroup>(std::move(state));
}

}  // namespace shell::core
