// Three places name a page command: the access tables grant it, a plug-in, core group or the
// client implements it, and a permission manifest lists it. These tests hold them together.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app_plugins.h"
#include "commands.h"
#include "context/app_context.h"
#include "context/access.h"
#include "shell/acl/manifest.h"
#include "core/group.h"
#include "shell/plugin.h"

namespace {

namespace acl = shell::acl;

struct Handlers {
  std::string plugin;    // as "plugin:NAME|command" names it
  std::string manifest;  // the manifest whose permissions govern its commands
  std::vector<std::string_view> commands;
};

// Every plug-in of the running client that has commands, asked for its own name and table: the
// shell's core groups, whose manifests are "core:NAME", and the plug-ins the client registers,
// each governed by the manifest of its own name.
const std::vector<Handlers>& all_handlers() {
  static const std::vector<Handlers> all = [] {
    std::vector<Handlers> made;
    auto add = [&made](const shell::Plugin& plugin, std::string manifest) {
      if (!plugin.commands().empty()) {
        made.push_back({std::string(plugin.name()), std::move(manifest), plugin.commands()});
      }
    };
    for (const auto& group : shell::core::make_core_groups(nullptr)) {
      add(*group, "core:" + std::string(group->name()));
    }
    for (const auto& plugin : torvale::make_plugins()) add(*plugin, std::string(plugin->name()));
    return made;
  }();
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

// Whether a grant of the tables lets pages of the application's window call the key.
bool reaches_main_window(const acl::GrantList& grants) {
  return std::ranges::any_of(grants, [](const acl::SharedGrant& grant) {
    return std::ranges::any_of(grant->window_patterns, [](const web::WildcardPattern& pattern) {
      return pattern.matches(context::MAIN_WINDOW);
    });
  });
}

// A handler that nothing grants can never be called: the page's call is refused before it gets
// there. Commands left ungranted on purpose are named here with the reason; any other is a grant
// forgotten in context/access.h or context/grants.cpp.
TEST(CommandLists, EveryHandlerIsGrantedToTheWindowSaveThoseLeftOut) {
  ASSERT_FALSE(all_handlers().empty());
  std::set<std::string> reached;
  for (const auto& [key, grants] : tables().allowed) {
    if (reaches_main_window(grants)) reached.insert(key);
  }
  for (const auto& [key, grants] : tables().denied) {
    if (reaches_main_window(grants)) reached.erase(key);
  }
  // Handlers deliberately left without a grant, each with the reason: none at present.
  const std::map<std::string, std::string_view> left_out = {};
  std::set<std::string> ungranted;
  for (const Handlers& handlers : all_handlers()) {
    for (std::string_view command : handlers.commands) {
      std::string key = "plugin:" + handlers.plugin + "|" + std::string(command);
      if (!reached.contains(key)) ungranted.insert(key);
    }
  }
  for (const std::string& key : ungranted) {
    EXPECT_TRUE(left_out.contains(key)) << key << " has a handler, but no grant of window \""
                                        << context::MAIN_WINDOW << "\" reaches it";
  }
  for (const auto& [key, reason] : left_out) {
    EXPECT_TRUE(ungranted.contains(key))
        << key << " is granted now or has no handler; it was left out because " << reason;
  }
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
