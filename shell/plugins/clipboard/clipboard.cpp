// The clipboard plug-in: the page reads and writes the desktop clipboard's text.
//
// Calls arrive on the main thread, which owns GTK's clipboard. A read asks the clipboard's owner
// for text and answers when it replies, so a slow or stuck owner never holds up the event loop.

#include <gtk/gtk.h>

#include <memory>

#include "shell/args.h"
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
  std::string_view name() const noexcept override { return "clipboard-manager"; }
  std::string_view bridge_script() const noexcept override { return js::clipboard; }

  bool handle(std::string_view command, Invoke& call) override {
    if (command == "read_text") {
      gtk_clipboard_request_text(desktop_clipboard(), on_text_received,
                                 new Responder(std::move(call.responder)));
      return true;
    }
    if (command == "write_text") {
      auto text = read_string_argument(call.args, command, "text");
      if (!text) {
        call.responder.reject(text.error());
        return true;
      }
      gtk_clipboard_set_text(desktop_clipboard(), text->data(), static_cast<gint>(text->size()));
      call.responder.resolve();
      return true;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_clipboard_plugin() {
  return std::make_unique<ClipboardPlugin>();
}

}  // namespace shell
