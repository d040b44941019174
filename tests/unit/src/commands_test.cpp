// Three places name a page command: the access tables grant it, a plug-in, core group or the
// client implements it, and a permission manifest lists it. These tests hold them together.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "context/access.h"
#include "shell/acl/manifest.h"
#include "core/group.h"
#include "shell/plugins.h"

namespace {

namespace acl = shell::acl;

struct Handlers {
  std::string plugin;    // as "plugin:NAME|command" names it
  std::string manifest;  // the manifest whose permissions govern its commands
  std::vector<std::string_view> commands;
};

std::string name_of(std::unique_ptr<shell::Plugin> plugin) {
  return std::string(plugin->name());
}

// Every plug-in and core group with commands. The plug-ins are asked for their own names; the
// core groups are made only for a running application, so their names are written here.
const std::vector<Handlers>& all_handlers() {
  static const std::vector<Handlers> all = {
      {name_of(shell::make_clipboard_plugin()), "clipboard-manager", shell::clipboard_commands()},
      {name_of(shell::make_opener_plugin()), "opener", shell::opener_commands()},
      {name_of(shell::make_dialog_plugin()), "dialog", shell::dialog_commands()},
      {name_of(shell::make_fs_plugin()), "fs", shell::fs_commands()},
      {name_of(shell::make_window_state_plugin()), "window-state", shell::window_state_commands()},
      {"path", "core:path", shell::core::path_commands()},
      {"event", "core:event", shell::core::event_commands()},
      {"window", "core:window", shell::core::window_commands()},
      {"webview", "core:webview", shell::core::webview_commands()},
      {"app", "core:app", shell::core::app_commands()},
      {"resources", "core:resources", shell::core::resources_commands()},
      {"image", "core:image", shell::core::image_commands()},
      {"menu", "core:menu", shell::core::menu_commands()},
  };
  return all;
}

const acl::AccessTables& tables() {
  static const acl::AccessTables built = [] {
    auto result = context::build_access_tables();
    if (!result) ADD_FAILURE() << result.error().message;
    return result ? std::move(*result) : acl::AccessTables{};
  }();
  return built;
}

bool has(const std::vector<std::string_view>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// Whether a call of the granted key reaches a handler.
bool handled(std::string_view key) {
  constexpr std::string_view prefix = "plugin:";
  if (!key.starts_with(prefix)) return has(torvale::application_commands(), key);
  std::string_view rest = key.substr(prefix.size());
  std::string_view plugin = rest.substr(0, rest.find('|'));
  std::string_view command = rest.substr(rest.find('|') + 1);
  return std::ranges::any_of(all_handlers(), [&](const Handlers& h) {
    return h.plugin == plugin && has(h.commands, command);
  });
}

TEST(CommandLists, EveryGrantedCommandHasAHandlerSaveThoseMeantToFail) {
  ASSERT_FALSE(tables().allowed.empty());
  std::set<std::string> unhandled;
  for (const auto& [key, grants] : tables().allowed) {
    if (!handled(key)) unhandled.insert(key);
  }
  // Granted and yet meant to fail after the check: no tray group is registered, so its keys end
  // in "plugin tray not found"; and two of the file-system keys are the names of scope
  // permissions, which its manifest lists among its commands, not commands of the plug-in.
  std::set<std::string> meant_to_fail = {"plugin:fs|scope-app-index",
                                         "plugin:fs|scope-app-recursive"};
  for (const auto& [key, grants] : tables().allowed) {
    if (key.starts_with("plugin:tray|")) meant_to_fail.insert(key);
  }
  EXPECT_EQ(meant_to_fail.size(), 14u);
  EXPECT_EQ(unhandled, meant_to_fail);
}

TEST(CommandLists, EveryHandlerIsACommandOfItsManifest) {
  for (const Handlers& handlers : all_handlers()) {
    SCOPED_TRACE(handlers.plugin);
    const acl::PermissionManifest* manifest =
        acl::find_manifest(tables().manifests, handlers.manifest);
    ASSERT_NE(manifest, nullptr) << handlers.manifest;
    EXPECT_FALSE(handlers.commands.empty());
    for (std::string_view command : handlers.commands) {
      bool listed = std::ranges::any_of(manifest->permissions, [&](const auto& entry) {
        return std::ranges::find(entry.second.allowed_commands, command) !=
               entry.second.allowed_commands.end();
      });
      EXPECT_TRUE(listed) << command << " is in no permission of " << handlers.manifest;
    }
  }
}

// The client's own commands have no manifest: the grants name them one by one, and every one of
// them is granted.
TEST(CommandLists, TheClientsCommandsAreTheGrantedOnesWithoutAPlugin) {
  std::set<std::string> granted;
  for (const auto& [key, grants] : tables().allowed) {
    if (!key.starts_with("plugin:")) granted.insert(key);
  }
  std::set<std::string> implemented;
  for (std::string_view command : torvale::application_commands()) {
    implemented.emplace(command);
  }
  EXPECT_EQ(implemented, granted);
}

}  // namespace
