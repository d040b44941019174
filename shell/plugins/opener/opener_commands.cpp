// The opener plug-in's page commands, `open_url` and `reveal_item_in_dir`, and its link script.

#include "shell/app.h"
#include "shell/app_context.h"
#include "shell/args.h"
#include "shell/invoke.h"
#include "shell/opener.h"
#include "plugins/opener/opener_scope.h"

namespace shell::js {
extern const std::string_view opener;
extern const std::string_view opener_links;
}

namespace shell {
namespace {

// `paths`: a list of texts.
std::expected<std::vector<std::string>, std::string> read_paths(const Json& args,
                                                                std::string_view command) {
  constexpr std::string_view key = "paths";
  auto value = read_argument(args, command, key);
  if (!value) return std::unexpected(value.error());
  const Json& list = **value;
  if (!list.is_array())
    return std::unexpected(args_error(command, key, type_error(list, "a sequence")));
  std::vector<std::string> paths;
  for (const Json& path : list) {
    if (!path.is_string()) {
      return std::unexpected(args_error(command, key, type_error(path, "a string")));
    }
    paths.push_back(path.get<std::string>());
  }
  return paths;
}

}  // namespace

// Until the context's scope is compiled the scope is empty, so no address may be opened.
OpenerPlugin::OpenerPlugin() : scope_(std::make_unique<acl::OpenerScope>()) {}
OpenerPlugin::~OpenerPlugin() = default;

std::expected<void, Error> OpenerPlugin::initialize(App& app) {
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
  return open_with_default_app(url);
}

std::string_view OpenerPlugin::bridge_script() const noexcept { return js::opener; }

std::string_view OpenerPlugin::page_script() const noexcept {
  return js::opener_links;
}

bool OpenerPlugin::handle(std::string_view command, Invoke& call) {
  if (command == "open_url") {
    auto url = read_string_argument(call.args, command, "url");
    if (!url) {
      call.responder.reject(url.error());
      return true;
    }
    auto with = read_optional_string_argument(call.args, command, "with");
    if (!with) {
      call.responder.reject(with.error());
      return true;
    }
    auto opened = open_url(*url, *with);
    if (opened) {
      call.responder.resolve();
    } else {
      call.responder.reject(opened.error().message);
    }
    return true;
  }
  if (command == "reveal_item_in_dir") {
    auto paths = read_paths(call.args, command);
    if (!paths) {
      call.responder.reject(paths.error());
      return true;
    }
    reveal_items_in_dir(std::move(*paths), [responder = std::move(call.responder)](
                                               std::expected<void, Error> shown) mutable {
      if (shown) {
        responder.resolve();
      } else {
        responder.reject(shown.error().message);
      }
    });
    return true;
  }
  return false;
}

}  // namespace shell
