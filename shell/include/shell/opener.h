#pragma once

// The opener plug-in: hands addresses to the desktop's default application for them, and shows
// files in the desktop's file manager. Pages reach it through `open_url`, within the plug-in's
// global scope, and `reveal_item_in_dir`; its page script sends links meant for a new window to
// `open_url`.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/error.h"
#include "shell/plugin.h"

namespace shell {

namespace acl {
class OpenerScope;
}

class OpenerPlugin final : public Plugin {
 public:
  OpenerPlugin();
  ~OpenerPlugin() override;

  std::string_view name() const noexcept override { return "opener"; }

  // Starts the desktop's default handler for the address's scheme or type and returns without
  // waiting for it; an error when there is no handler or it cannot be started. No program is ever
  // named and no shell is involved, so the address cannot be read as a command. Any thread.
  std::expected<void, Error> open_with_default_app(const std::string& url);

  // What `open_url` decides: the address (and the program, when one is named) must fall within
  // the plug-in's global scope, then it goes to the default application. Everything that hands a
  // page's address to the desktop comes through here, so no path is wider than the command.
  // The command needs no gesture of the person, but it spends the latest one when it is unspent,
  // so that the click which the link script turned into this call opens nothing more through the
  // engine. Main thread.
  std::expected<void, Error> open_url(const std::string& url,
                                      const std::optional<std::string>& with = std::nullopt);

  // The same for an address that a navigation or new-window request marked as the person's hands
  // over: it goes only when a press of the person has come since the last hand-off, and spends
  // that press, so one click hands at most one address to the desktop. Main thread.
  std::expected<void, Error> open_url_on_gesture(const std::string& url);

  // The page commands (opener_commands.cpp). The scope is compiled once, from the context's
  // global scope for "opener"; without one, no address may be opened.
  std::expected<void, Error> initialize(App& app) override;
  std::string_view bridge_script() const noexcept override;
  std::string_view page_script() const noexcept override;
  bool handle(std::string_view command, Invoke& call) override;
  std::vector<std::string_view> commands() const override;

 private:
  std::unique_ptr<acl::OpenerScope> scope_;
  App* app_ = nullptr;
};

// Shows the files in the desktop's file manager: org.freedesktop.FileManager1's ShowItems with
// their file addresses, else the desktop portal's OpenURI.OpenDirectory with a descriptor of the
// first file, whose folder the portal opens. Runs on a thread of its own and returns at once; the
// callback runs once, on that thread, after the bus answered.
void reveal_items_in_dir(std::vector<std::string> paths,
                         std::move_only_function<void(std::expected<void, Error>)> done);

}  // namespace shell
