// The `event` group: pages listen for events by name and emit them, to every listener or to the
// listeners of one window or web view label. The native side keeps only which page callback
// (a number the page chose) listens where; delivery runs the callbacks in the page.

#include "app/native.h"
#include "shell/args.h"
#include "core/group.h"

namespace shell::core {
namespace {

std::expected<std::string, std::string> read_event_name(const Json& args,
                                                        std::string_view command) {
  auto name = read_string_argument(args, command, "event");
  if (!name) return name;
  if (!is_valid_event_name(*name)) {
    return std::unexpected(
        args_error(command, "event",
                   "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
  }
  return name;
}

class EventGroup final : public CommandGroup {
 public:
  explicit EventGroup(std::shared_ptr<CoreState> state)
      : CommandGroup("event", {}), state_(std::move(state)) {
    add({
        {"listen", [this](Invoke& c) { return listen(c); }},
        {"unlisten", [this](Invoke& c) { return unlisten(c); }},
        {"emit", [this](Invoke& c) { return emit(c, false); }},
        {"emit_to", [this](Invoke& c) { return emit(c, true); }},
    });
  }

  // A page's listeners and resources belong to its document: they go when the web view commits
  // a new one, and with the window itself. The window record is gone by the time its "destroy"
  // handlers run, so each connection carries the label it is about.
  void window_created(Window& window) override {
    App::WindowRecord* record = window.app().impl().on_main.window_record(window.label());
    if (!record) return;
    connect(record->webview, "load-changed",
            [state = state_, label = window.label()](WebKitWebView*, WebKitLoadEvent event) {
              if (event == WEBKIT_LOAD_COMMITTED) state->forget_page(label);
            });
    connect(record->window, "destroy",
            [state = state_, label = window.label()](GtkWidget*) { state->forget_page(label); });
  }

 private:
  Answer listen(Invoke& call) {
    auto event = read_event_name(call.args, "listen");
    if (!event) return std::unexpected(event.error());
    auto handler = read_integer_argument(call.args, "listen", "handler");
    if (!handler) return std::unexpected(handler.error());
    state_->events.listen(std::move(*event), call.webview_label, call.window_label, *handler);
    return *handler;
  }

  // Idempotent, so a page may drop a listener twice.
  Answer unlisten(Invoke& call) {
    auto event = read_event_name(call.args, "unlisten");
    if (!event) return std::unexpected(event.error());
    auto handler = read_integer_argument(call.args, "unlisten", "handler");
    if (!handler) return std::unexpected(handler.error());
    state_->events.unlisten(*event, call.webview_label, *handler);
    return nullptr;
  }

  Answer emit(Invoke& call, bool targeted) {
    std::string_view command = targeted ? "emit_to" : "emit";
    std::optional<std::string> target;
    if (targeted) {
      auto label = read_string_argument(call.args, command, "target");
      if (!label) return std::unexpected(label.error());
      target = std::move(*label);
    }
    auto event = read_event_name(call.args, command);
    if (!event) return std::unexpected(event.error());
    Json payload = nullptr;
    if (call.args.is_object() && call.args.contains("payload")) payload = call.args["payload"];
    state_->emit(*event, payload, target ? std::optional<std::string_view>(*target) : std::nullopt);
    return nullptr;
  }

  std::shared_ptr<CoreState> state_;
};

}  // namespace

std::unique_ptr<Plugin> make_event_group(std::shared_ptr<CoreState> state) {
  return std::make_unique<EventGroup>(std::move(state));
}

}  // namespace shell::core
