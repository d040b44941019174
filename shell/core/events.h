#pragma once

// The listeners that pages have registered for events, by web view. Pure bookkeeping; the event
// group delivers with it on the main thread, which is the only thread that touches it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::core {

// Letters, digits and "-", "/", ":", "_".
bool is_valid_event_name(std::string_view name) noexcept;

// The listeners of one web view that an event reaches, in the order they were registered.
struct EventDelivery {
  std::string webview;
  std::vector<std::int64_t> handlers;
};

class EventRegistry {
 public:
  // A handler is the page's own number for its callback; registering it twice for the same
  // event and web view keeps one entry.
  void listen(std::string event, std::string webview, std::string window, std::int64_t handler);
  // Answers whether the listener was there.
  bool unlisten(std::string_view event, std::string_view webview, std::int64_t handler);
  // A new document or a closed web view: its listeners are gone with its page.
  void forget_webview(std::string_view webview);

  // Without a target every listener of the event; with one, those in the web view of that label
  // or in the window of that label. Web views in the order of their first matching listener.
  std::vector<EventDelivery> deliveries(std::string_view event,
                                        std::optional<std::string_view> target) const;

 private:
  struct Listener {
    std::string event;
    std::string webview;
    std::string window;
    std::int64_t handler;
  };
  std::vector<Listener> listeners_;
};

}  // namespace shell::core
