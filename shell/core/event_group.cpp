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
    return dispatch_on_main(table(), *this, command, call);
  }

  // A page's listeners and resources belong to its document: they go when the web view commits
  // a new one, and with the window itself. The window record is gone by the time its "destroy"
  // handlers run, so each connection carries the label it is about.
  void window_created(Window& window) override {
    App::WindowRecord* record = window.app().window_record(window.label());
    if (!record) return;
    g_signal_connect_data(record->webview, "load-changed", G_CALLBACK(on_load_changed),
                          new PageRef{state_, window.label()}, free_ref, GConnectFlags{});
    g_signal_connect_data(record->window, "destroy", G_CALLBACK(on_destroy),
                          new PageRef{state_, window.label()}, free_ref, GConnectFlags{});
  }

 private:
  struct PageRef {
    std::shared_ptr<CoreState> state;
    std::string label;
  };
  static void free_ref(gpointer data, GClosure*) { delete static_cast<PageRef*>(data); }
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* ref = static_cast<PageRef*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) ref->state->forget_page(ref->label);
  }
  static void on_destroy(GtkWidget*, gpointer data) {
    auto* ref = static_cast<PageRef*>(data);
    ref->state->forget_page(ref->label);
  }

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

std::vector<std::string_view> event_commands() {
  return EventGroup::table().names();
}

}  // namespace shell::core
