// The opener plug-in's page commands, `open_url` and `reveal_item_in_dir`, and its link script.

#include "shell/app.h"
#include "app/native.h"
#include "plugins/opener/opener_scope.h"
#include "shell/app_context.h"
#include "shell/args.h"
#include "shell/commands.h"
#include "shell/invoke.h"
#include "shell/opener.h"
#include "shell/plugins.h"

namespace shell::js {
extern const std::string_view opener;
extern const std::string_view opener_links;
}

namespace shell {
namespace {

// Resolves with no value on success, else rejects with the error's message text.
void answer(Responder& responder, const std::expected<void, Error>& outcome) {
  if (outcome) {
    responder.resolve();
  } else {
    responder.reject(outcome.error().message);
  }
}

// Built once, on first use, and shared by every dispatch. `open_url` answers at once with null,
// while `reveal_item_in_dir` answers through a callback that reveal_items_in_dir runs later on a
// thread of its own.
const CommandTable<OpenerPlugin>& table() {
  static const auto commands =
      CommandTable<OpenerPlugin>()
          .sync("open_url",
                [](OpenerPlugin& opener, Call& call) -> Answer {
                  // An argument error in `url` or `with` rejects the call before the scope is
                  // consulted.
                  auto url = call.string("url");
                  if (!url) return std::unexpected(url.error());
                  auto with = call.optional_string("with");
                  if (!with) return std::unexpected(with.error());
                  auto opened = opener.open_url(*url, *with);
                  if (!opened) return std::unexpected(opened.error().message);
                  return nullptr;
                })
          .async("reveal_item_in_dir", [](OpenerPlugin&, Call& call, Responder responder) {
            // An empty list still reaches reveal_items_in_dir, which answers it with "no path to
            // reveal".
            auto paths = call.string_list("paths");
            if (!paths) return responder.reject(paths.error());
            reveal_items_in_dir(std::move(*paths), [responder = std::move(responder)](
                                                       std::expected<void, Error> shown) mutable {
              answer(responder, shown);
            });
          });
  return commands;
}

}  // namespace

// Until the context's scope is compiled the scope is empty, so no address may be opened.
OpenerPlugin::OpenerPlugin() : scope_(std::make_unique<acl::OpenerScope>()) {}
OpenerPlugin::~OpenerPlugin() = default;

// Without an "opener" entry among the global scopes, the scope stays empty and every address is
// refused. A scope that fails to compile fails initialization and leaves the empty scope in place,
// since the scope is replaced only after compiling succeeds.
std::expected<void, Error> OpenerPlugin::initialize(App& app) {
  app_ = &app;
  const auto& scopes = app.context().access.global_scopes;
  auto entry = scopes.find("opener");
  if (entry == scopes.end()) return {};
  auto compiled = acl::OpenerScope::compile(entry->second);
  if (!compiled) return std::unexpected(compiled.error());
  *scope_ = std::move(*compiled);
  return {};
}

std::expected<void, Error> OpenerPlugin::open_url(const std::string& url,
                                                  const std::optional<std::string>& with) {
  // Only an address inside the scope reaches the desktop; it is handed over without a shell and
  // without waiting for the program.
  auto allowed = scope_->check(url, with ? std::optional<std::string_view>(*with) : std::nullopt);
  if (!allowed) return allowed;
  // The result is discarded: a page command opens the address whether the hand-off input was taken
  // or not.
  if (app_) (void)take_input_for_handoff(*app_);
  return open_with_default_app(url);
}

std::expected<void, Error> OpenerPlugin::open_url_on_gesture(const std::string& url) {
  // The scope is checked first, so a refused address never calls take_input_for_handoff.
  auto allowed = scope_->check(url, std::nullopt);
  if (!allowed) return allowed;
  if (!app_ || !take_input_for_handoff(*app_)) {
    return std::unexpected(Error{"the press that allowed a hand-off is spent: " + url});
  }
  return open_with_default_app(url);
}

std::string_view OpenerPlugin::bridge_script() const noexcept { return js::opener; }

std::string_view OpenerPlugin::page_script() const noexcept {
  return js::opener_links;
}

bool OpenerPlugin::handle(std::string_view command, Invoke& call) {
  return table().dispatch(*this, command, call);
}

std::vector<std::string_view> OpenerPlugin::commands() const {
  return table().names();
}

}  // namespace shell
