#include "core/group.h"

#include "app/native.h"

namespace shell::core {

ResourceTable& CoreState::resources_of(std::string_view webview) {
  auto it = resources.find(webview);
  if (it == resources.end()) it = resources.emplace(std::string(webview), ResourceTable{}).first;
  return it->second;
}

void CoreState::forget_page(std::string_view webview) {
  events.forget_webview(webview);
  std::erase_if(app_listeners, [&](const AppListener& l) { return l.webview == webview; });
  if (auto it = resources.find(webview); it != resources.end()) resources.erase(it);
}

void CoreState::emit(std::string_view event, const Json& payload,
                     std::optional<std::string_view> target) {
  for (const auto& delivery : events.deliveries(event, target)) {
    App::WindowRecord* record = app.impl().on_main.window_record(delivery.webview);
    if (!record) continue;
    Json message = {{"event", event}, {"payload", payload}};
    Json handlers = delivery.handlers;
    // The page-side bridge runs its callbacks in the order given; a handler the page has
    // dropped meanwhile is skipped there.
    const std::string& bridge = app.context().names.bridge_object;
    std::string script = "(function(b){if(b&&b.__deliverEvent)b.__deliverEvent(" +
                         message.dump(-1, ' ', false, Json::error_handler_t::replace) + "," +
                         handlers.dump() + ");})(window." + bridge + ");";
    webkit_web_view_evaluate_javascript(record->webview, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

std::expected<std::string, std::string> read_target_label(const Call& call,
                                                          const std::string& own) {
  auto label = call.optional_string("label");
  if (!label) return std::unexpected(label.error());
  return label->value_or(own);
}

}  // namespace shell::core
