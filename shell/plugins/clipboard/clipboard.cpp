// The clipboard plug-in: the page reads and writes the desktop clipboard's text.
//
// Calls arrive on the main thread, which owns GTK's clipboard. A read asks the clipboard's owner
// for text and answers when it replies, so a slow or stuck owner never holds up the event loop.

#include <gtk/gtk.h>

#include <memory>

#include "shell/commands.h"
#include "shell/plugin.h"
#include "shell/invoke.h"
#include "shell/plugins.h"

namespace shell::js {
extern const std::string_view clipboard;
}

namespace shell {
namespace {

constexpr std::string_view no_text = "the clipboard holds no text";

GtkClipboard* desktop_clipboard() {
  return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

// GTK calls this exactly once per request, with null when the owner offers no text (or the
// clipboard is empty).
void on_text_received(GtkClipboard*, const gchar* text, gpointer data) {
  std::unique_ptr<Responder> responder(static_cast<Responder*>(data));
  if (text) {
    responder->resolve(Json(text));
  } else {
    responder->reject(std::string(no_text));
  }
}

class ClipboardPlugin final : public Plugin {
 public:
  static const CommandTable<ClipboardPlugin>& table() {
    static const auto commands =
        CommandTable<ClipboardPlugin>()
            .async("read_text",
                   [](ClipboardPlugin&, Call&, Responder responder) {
                     gtk_clipboard_request_text(desktop_clipboard(), on_text_received,
                                                new Responder(std::move(responder)));
                   })
            .sync("write_text", [](ClipboardPlugin&, Call& call) -> Answer {
              auto text = call.string("text");
              if (!text) return std::unexpected(text.error());
              gtk_clipboard_set_text(desktop_clipboard(), text->data(),
                                     static_cast<gint>(text->size()));
              return nullptr;
            });
    return commands;
  }

  std::string_view name() const noexcept override { return "clipboard-manager"; }
  std::string_view bridge_script() const noexcept override { return js::clipboard; }
  bool handle(std::string_view command, Invoke& call) override {
    return table().dispatch(*this, command, call);
  }
  std::vector<std::string_view> commands() const override { return table().names(); }
};

}  // namespace

std::unique_ptr<Plugin> make_clipboard_plugin() {
  return std::make_unique<ClipboardPlugin>();
}

}  // namespace shell
