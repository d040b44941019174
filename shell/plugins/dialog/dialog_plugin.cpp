// The dialog plug-in: the page's message, save and open dialogs, and its alert as a native
// message dialog. Each command reads its arguments, asks for the dialog and returns; the answer
// goes to the page when the user has given it.

#include <memory>

#include "shell/commands.h"
#include "shell/dialog.h"
#include "shell/plugin.h"
#include "shell/invoke.h"
#include "shell/plugins.h"

namespace shell::js {
extern const std::string_view dialog;
extern const std::string_view dialog_alert;
}

namespace shell {
namespace {

Json paths_answer(std::optional<std::vector<std::string>> chosen, bool as_list) {
  if (!chosen) return nullptr;
  if (as_list) return Json(std::move(*chosen));
  return Json(std::move(chosen->front()));
}

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const noexcept override { return "dialog"; }

  std::expected<void, Error> initialize(App& app) override {
    app_ = &app;
    return {};
  }

  // The page's confirm keeps the web engine's own dialog: it must answer synchronously, and a
  // promise in its place would always read as true.
  std::string_view bridge_script() const noexcept override { return js::dialog; }
  std::string_view page_script() const noexcept override { return js::dialog_alert; }

  static const CommandTable<DialogPlugin>& table() {
    static const auto commands = CommandTable<DialogPlugin>()
                                     .async("message", &DialogPlugin::message)
                                     .async("save", &DialogPlugin::file)
                                     .async("open", &DialogPlugin::file);
    return commands;
  }

  bool handle(std::string_view command, Invoke& call) override {
    return table().dispatch(*this, command, call);
  }
  std::vector<std::string_view> commands() const override { return table().names(); }

 private:
  void message(Call& call, Responder responder) {
    auto options = read_message_options(call.args());
    if (!options) return responder.reject(options.error());
    show_message_dialog(
        *app_, std::move(*options),
        [responder = std::move(responder)](bool ok) mutable { responder.resolve(ok); });
  }

  // save and open
  void file(Call& call, Responder responder) {
    auto options =
        call.name() == "save" ? read_save_options(call.args()) : read_open_options(call.args());
    if (!options) return responder.reject(options.error());
    bool as_list = options->multiple;
    show_file_dialog(*app_, std::move(*options),
                     [responder = std::move(responder),
                      as_list](std::optional<std::vector<std::string>> chosen) mutable {
                       responder.resolve(paths_answer(std::move(chosen), as_list));
                     });
  }

  App* app_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> make_dialog_plugin() {
  return std::make_unique<DialogPlugin>();
}

}  // namespace shell
