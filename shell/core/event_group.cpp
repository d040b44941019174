// The `event` group: pages listen for events by name and emit them, to every listener or to the
// listeners of one window or web view label. The native side keeps only which page callback
// (a number the page chose) listens where; delivery runs the callbacks in the page.

#include "app/native.h"
#include "core/group.h"

namespace shell::core {
namespace {

std::expected<std::string, std::string> read_event_name(const Call& call) {
  auto name = call.string("event");
  if (!name) return name;
  if (!is_valid_event_name(*name)) {
    return std::unexpected(call.args_error(
        "event", "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
  }
  return name;
}

class EventGroup final : public Plugin {
 public:
  explicit EventGroup(std::shared_ptr<CoreState> state) : state_(std::move(state)) {}

  static const CommandTable<EventGroup>& table() {
    static const auto commands = CommandTable<EventGroup>()
                                     .sync("listen", &EventGroup::listen)
                                     .sync("unlisten", &EventGroup::unlisten)
                                     .sync("emit", &EventGroup::emit)
                                     .sync("emit_to", &EventGroup::emit);
    return commands;
  }

  std::string_view name() const noexcept override { return "event"; }
  bool handle(std::string_view command, Invoke& call) override {
    return table().dispatch(*this, command, call);
  }
  std::vector<std::string_view> commands() const override { return table().names(); }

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
  Answer listen(Call& call) {
    auto event = read_event_name(call);
    if (!event) return std::unexpected(event.error());
    auto handler = call.integer("handler");
    if (!handler) return std::unexpected(handler.error());
    state_->events.listen(std::move(*event), call.webview_label(), call.window_label(), *handler);
    return *handler;
  }

  // Idempotent, so a page may drop a listener twice.
  Answer unlisten(Call& call) {
    auto event = read_event_name(call);
    if (!event) return std::unexpected(event.error());
    auto handler = call.integer("handler");
    if (!handler) return std::unexpected(handler.error());
    state_->events.unlisten(*event, call.webview_label(), *handler);
    return nullptr;
  }

  // emit, and emit_to with the label of its target.
  Answer emit(Call& call) {
    std::optional<std::string> target;
    if (call.name() == "emit_to") {
      auto label = call.string("target");
      if (!label) return std::unexpected(label.error());
      target = std::move(*label);
    }
    auto event = read_event_name(call);
    if (!event) return std::unexpected(event.error());
    Json payload = nullptr;
    if (call.args().is_object() && call.args().contains("payload")) {
      payload = call.args()["payload"];
    }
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
