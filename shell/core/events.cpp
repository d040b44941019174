#include "core/events.h"

#include <algorithm>

namespace shell::core {

bool is_valid_event_name(std::string_view name) noexcept {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

void EventRegistry::listen(std::string event, std::string webview, std::string window,
                           std::int64_t handler) {
  bool known = std::ranges::any_of(listeners_, [&](const Listener& l) {
    return l.handler == handler && l.event == event && l.webview == webview;
  });
  if (!known)
    listeners_.push_back({std::move(event), std::move(webview), std::move(window), handler});
}

bool EventRegistry::unlisten(std::string_view event, std::string_view webview,
                             std::int64_t handler) {
  return std::erase_if(listeners_, [&](const Listener& l) {
           return l.handler == handler && l.event == event && l.webview == webview;
         }) > 0;
}

void EventRegistry::forget_webview(std::string_view webview) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.webview == webview; });
}

std::vector<EventDelivery> EventRegistry::deliveries(std::string_view event,
                                                     std::optional<std::string_view> target) const {
  std::vector<EventDelivery> out;
  for (const auto& l : listeners_) {
    if (l.event != event) continue;
    if (target && l.webview != *target && l.window != *target) continue;
    auto it = std::ranges::find(out, l.webview, &EventDelivery::webview);
    if (it == out.end()) {
      out.push_back({l.webview, {l.handler}});
    } else {
      it->handlers.push_back(l.handler);
    }
  }
  return out;
}

}  // namespace shell::core
