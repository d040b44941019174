/*
 * Checks the access tables from app_tables(). It checks which keys are allowed and how many grants
 * each has, and that every grant list is a run of one local page followed by four remote origin
 * patterns, each grant restricted to the "main" window. It also checks that nothing is denied, the
 * set of manifest keys, and the two global scopes. Expected keys are "plugin:<prefix>|<command>"
 * for plugin commands and bare names for the application's own commands.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app_tables.h"
#include "context/access.h"

namespace {

using shell::acl::AccessTables;

// Splits on whitespace; an empty string gives an empty vector.
std::vector<std::string> split(const std::string& words) {
  std::istringstream in(words);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The granted keys with their grant counts, as the application's grant list states them.
std::map<std::string, std::size_t> expected_grant_counts() {
  const std::vector<std::pair<std::string, std::string>> granted = {
      {"app",
       "bundle_type identifier name register_listener remove_listener supports_multiple_windows "
       "version shell_version"},
      {"clipboard-manager", "read_text write_text"},
      {"dialog", "message open save"},
      {"event", "emit emit_to listen unlisten"},
      {"fs",
       "exists mkdir open read_dir read_file read_text_file read_text_file_lines "
       "read_text_file_lines_next scope-app-index scope-app-recursive write write_file "
       "write_text_file"},
      {"image", "from_bytes from_path new rgba size"},
      {"menu",
       "append create_default get insert is_checked is_enabled items new popup prepend remove "
       "remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
       "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text"},
      {"opener", "open_url reveal_item_in_dir"},
      {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
      {"resources", "close"},
      {"tray",
       "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template "
       "set_menu set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip "
       "set_visible"},
      {"webview",
       "get_all_webviews internal_toggle_devtools set_webview_zoom webview_position "
       "webview_size"},
      {"window-state", "filename restore_state save_window_state"},
      {"window",
       "activity_name available_monitors close current_monitor cursor_position get_all_windows "
       "inner_position inner_size internal_toggle_maximize is_always_on_top is_closable "
       "is_decorated is_enabled is_focused is_fullscreen is_maximizable is_maximized "
       "is_minimizable is_minimized is_resizable is_visible maximize minimize "
       "monitor_from_point outer_position outer_size primary_monitor scale_factor "
       "scene_identifier set_title start_dragging theme title"},
  };
  std::map<std::string, std::size_t> counts;
  for (const auto& [prefix, commands] : granted)
    for (const std::string& c : split(commands)) counts["plugin:" + prefix + "|" + c] = 5;
  // counts.at throws on an absent key, so each of these four must appear in the list above; they
  // get two runs of five, ten grants.
  for (const char* twice :
       {"plugin:dialog|message", "plugin:dialog|save", "plugin:event|emit", "plugin:event|listen"})
    counts.at(twice) = 10;
  for (const std::string& own : split("retry_connect quit_app set_session_count save_last_url "
                                      "save_text_file save_bytes_file"))
    counts[own] = 5;
  return counts;
}

TEST(GrantTables, AllowedKeysAndGrantCountsAreTheGrantedOnes) {
  std::map<std::string, std::size_t> actual;
  // Comparing whole maps catches missing keys, extra keys and wrong counts at once.
  for (const auto& [key, grants] : app_tables().allowed) actual[key] = grants.size();
  EXPECT_EQ(actual, expected_grant_counts());
}

TEST(GrantTables, EveryListRepeatsTheRunOfFive) {
  // String-literal concatenation builds the wildcard pattern, so TEST_SITE_DOMAIN must expand to a
  // string literal.
  const std::vector<std::string> origins = {TEST_DEFAULT_SITE_URL, "https://*." TEST_SITE_DOMAIN,
                                            "http://localhost:*", "https://localhost:*"};
  // The order matters, because a grant's place in its run picks the pattern it must carry.
  EXPECT_EQ(std::vector<std::string>(context::REMOTE_ORIGIN_PATTERNS.begin(),
                                     context::REMOTE_ORIGIN_PATTERNS.end()),
            origins);
  for (const auto& [key, grants] : app_tables().allowed) {
    SCOPED_TRACE(key);
    // A fatal failure here ends the whole test, not only this key.
    ASSERT_EQ(grants.size() % 5, 0u);
    for (std::size_t i = 0; i < grants.size(); ++i) {
      const auto& grant = *grants[i];
      // Position 0 of each run is the local page; position p from 1 to 4 uses origins[p - 1], so i
      // = 7 gives 7 % 5 = 2 and origins[1], the wildcard pattern.
      if (i % 5 == 0) {
        EXPECT_TRUE(std::holds_alternative<shell::acl::LocalPage>(grant.origin));
      } else {
        const auto* remote = std::get_if<shell::acl::RemoteOrigin>(&grant.origin);
        ASSERT_NE(remote, nullptr);
        EXPECT_EQ(remote->pattern.text, origins[i % 5 - 1]);
      }
      // The single window pattern matches "main" exactly: it is case-sensitive and does not match
      // longer names that start with "main".
      ASSERT_EQ(grant.window_patterns.size(), 1u);
      EXPECT_TRUE(grant.window_patterns[0].matches("main"));
      EXPECT_FALSE(grant.window_patterns[0].matches("Main"));
      EXPECT_FALSE(grant.window_patterns[0].matches("main2"));
      EXPECT_TRUE(grant.webview_patterns.empty());
      EXPECT_FALSE(grant.scope_ref);
    }
  }
}

TEST(GrantTables, NothingDeniedNoCommandScopesAndTwoGlobalScopes) {
  // The tables hold no denials, no per-command scopes and no application manifest.
  EXPECT_TRUE(app_tables().denied.empty());
  EXPECT_TRUE(app_tables().command_scopes.empty());
  EXPECT_FALSE(app_tables().has_app_manifest);
  std::vector<std::string> manifests;
  for (const auto& [key, manifest] : app_tables().manifests) manifests.emplace_back(key);
  EXPECT_EQ(manifests, (std::vector<std::string>{
                           "clipboard-manager", "core", "core:app", "core:event", "core:image",
                           "core:menu", "core:path", "core:resources", "core:tray", "core:webview",
                           "core:window", "dialog", "fs", "opener", "window-state"}));

  std::vector<std::string> scoped;
  for (const auto& [plugin, scope] : app_tables().global_scopes) scoped.emplace_back(plugin);
  // Only "fs" and "opener" have global scopes; the "fs" scope is equal to a default-constructed
  // PluginScope.
  ASSERT_EQ(scoped, (std::vector<std::string>{"fs", "opener"}));
  EXPECT_EQ(app_tables().global_scopes.at("fs"), shell::acl::PluginScope{});
  const auto& opener = app_tables().global_scopes.at("opener");
  EXPECT_TRUE(opener.deny.empty());
  // Comparing as JSON checks both the four allowed URL entries and their order.
  EXPECT_EQ(nlohmann::json(opener.allow),
            nlohmann::json::parse(
                R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
}

}  // namespace
