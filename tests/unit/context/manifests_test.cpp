/*
 * Checks the permission manifest table from build_manifest_table, built once and shared by every
 * test here. It checks the key order, the commands each manifest governs and the naming rule that
 * gives each command an allow and a deny permission with underscores turned into hyphens. It also
 * checks exact-match lookups, which record fields stay empty, the stored order of each default
 * set, and the special permissions of "dialog" and "opener", which is why those two and "fs" are
 * left out of the naming-rule list.
 */
#include "context/manifests.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/acl/manifest.h"
#include "stored_lists.h"

namespace {

using shell::acl::ManifestTable;
using shell::acl::Permission;
using shell::acl::PermissionManifest;
using Strings = std::vector<std::string>;

// A function-local static, built on first use and then shared by every test in the binary.
const ManifestTable& manifests() {
  static const ManifestTable table = context::build_manifest_table();
  return table;
}

// A missing key records a non-fatal failure and returns a static empty manifest, so callers can
// still read its fields; their own expectations then fail against the empty data.
const PermissionManifest& manifest(std::string_view key) {
  const PermissionManifest* found = shell::acl::find_manifest(manifests(), key);
  EXPECT_NE(found, nullptr) << key;
  static const PermissionManifest empty;
  return found ? *found : empty;
}

// A manifest's commands are the names its permissions allow or deny.
std::set<std::string> commands_of(const PermissionManifest& m) {
  std::set<std::string> commands;
  // The set both removes duplicates and sorts: "set_tooltip", named by both allow-set-tooltip and
  // deny-set-tooltip, appears once.
  for (const auto& [id, p] : m.permissions) {
    for (std::string_view c : p.allowed_commands) commands.emplace(c);
    for (std::string_view c : p.denied_commands) commands.emplace(c);
  }
  return commands;
}

// For example "set_as_app_menu" becomes "set-as-app-menu"; nothing else is changed.
std::string hyphenated(std::string name) {
  for (char& c : name)
    if (c == '_') c = '-';
  return name;
}

// Manifests whose permissions are exactly one allow/deny pair per command; "dialog", "fs" and
// "opener" hold further permissions and are tested separately.
const Strings NAMING_RULE_MANIFESTS = {"clipboard-manager", "core",           "core:app",
                                       "core:event",        "core:image",     "core:menu",
                                       "core:path",         "core:resources", "core:tray",
                                       "core:webview",      "core:window",    "window-state"};

// The map iterates bytewise, so a key sorts before any longer key it begins, as "core" before
// "core:app", and "clipboard-manager" before "core" because 'l' precedes 'o'.
TEST(ManifestTable, KeysIterateInBytewiseOrder) {
  Strings keys;
  for (const auto& [key, m] : manifests()) keys.emplace_back(key);
  EXPECT_EQ(keys, (Strings{"clipboard-manager", "core", "core:app", "core:event", "core:image",
                           "core:menu", "core:path", "core:resources", "core:tray", "core:webview",
                           "core:window", "dialog", "fs", "opener", "window-state"}));
}

// Splits on whitespace, so the empty list given for "core" yields no commands.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::istringstream in{std::string(text)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The commands each manifest governs, in bytewise order. "fs" has its own tests (its two scope
// names stand among its commands).
TEST(ManifestTable, CommandsPerManifest) {
  // Each command list must be written in bytewise order, because it is compared with the sorted
  // output of commands_of.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"clipboard-manager", "clear read_image read_text write_html write_image write_text"},
      {"core", ""},
      {"core:app",
       "app_hide app_show bundle_type default_window_icon fetch_data_store_identifiers "
       "identifier name register_listener remove_data_store remove_listener set_app_theme "
       "set_dock_visibility shell_version supports_multiple_windows version"},
      {"core:event", "emit emit_to listen unlisten"},
      {"core:image", "from_bytes from_path new rgba size"},
      {"core:menu",
       "append create_default get insert is_checked is_enabled items new popup prepend remove "
       "remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
       "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text"},
      {"core:path",
       "basename dirname extname is_absolute join normalize resolve resolve_directory"},
      {"core:resources", "close"},
      {"core:tray",
       "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template "
       "set_menu set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible"},
      {"core:webview",
       "clear_all_browsing_data create_webview create_webview_window get_all_webviews "
       "internal_toggle_devtools print reparent set_webview_auto_resize "
       "set_webview_background_color set_webview_focus set_webview_position set_webview_size "
       "set_webview_zoom webview_close webview_hide webview_position webview_show webview_size"},
      {"core:window",
       "activity_name available_monitors center close create current_monitor cursor_position "
       "destroy get_all_windows hide inner_position inner_size internal_toggle_maximize "
       "is_always_on_top is_closable is_decorated is_enabled is_focused is_fullscreen "
       "is_maximizable is_maximized is_minimizable is_minimized is_resizable is_visible maximize "
       "minimize monitor_from_point outer_position outer_size primary_monitor "
       "request_user_attention scale_factor scene_identifier set_always_on_bottom "
       "set_always_on_top set_background_color set_badge_count set_badge_label set_closable "
       "set_content_protected set_cursor_grab set_cursor_icon set_cursor_position "
       "set_cursor_visible set_decorations set_effects set_enabled set_focus set_focusable "
       "set_fullscreen set_icon set_ignore_cursor_events set_max_size set_maximizable "
       "set_min_size set_minimizable set_overlay_icon set_position set_progress_bar "
       "set_resizable set_shadow set_simple_fullscreen set_size set_size_constraints "
       "set_skip_taskbar set_theme set_title set_title_bar_style set_visible_on_all_workspaces "
       "show start_dragging start_resize_dragging theme title toggle_maximize unmaximize "
       "unminimize"},
      {"dialog", "message open save"},
      {"opener", "open_path open_url reveal_item_in_dir"},
      {"window-state", "filename restore_state save_window_state"},
  };
  for (const auto& [key, commands] : cases) {
    const std::set<std::string> actual = commands_of(manifest(key));
    // The key is streamed into the message so a failure names the manifest.
    EXPECT_EQ(Strings(actual.begin(), actual.end()), words(commands)) << key;
  }
}

// Only the file system's manifest has permission sets of its own.
TEST(ManifestTable, OnlyTheFileSystemHasPermissionSets) {
  // permission_sets holds named sets other than default_set, which every manifest has (see
  // RecordsCarryOnlyWhatTheyAreGiven).
  Strings with_sets;
  for (const auto& [key, m] : manifests()) {
    if (!m.permission_sets.empty()) with_sets.emplace_back(key);
  }
  EXPECT_EQ(with_sets, Strings{"fs"});
}

// Each command has exactly its allow/deny pair, and nothing else stands in the manifest.
TEST(ManifestTable, NamingRuleGivesEveryPermission) {
  // SCOPED_TRACE tags every failure below with the manifest key.
  for (const std::string& key : NAMING_RULE_MANIFESTS) {
    SCOPED_TRACE(key);
    const PermissionManifest& m = manifest(key);
    const std::set<std::string> commands = commands_of(m);
    std::set<std::string> expected;
    for (const std::string& c : commands) {
      // For "set_tooltip" this expects "allow-set-tooltip" and "deny-set-tooltip".
      expected.insert("allow-" + hyphenated(c));
      expected.insert("deny-" + hyphenated(c));
    }
    Strings identifiers;
    for (const auto& [id, p] : m.permissions) identifiers.emplace_back(id);
    // Equality with the sorted set means there is no permission beyond the pairs, and it also
    // requires the permissions to iterate in sorted order.
    EXPECT_EQ(identifiers, Strings(expected.begin(), expected.end()));
    for (const std::string& c : commands) {
      const Permission* allow = shell::acl::find_permission(m, "allow-" + hyphenated(c));
      const Permission* deny = shell::acl::find_permission(m, "deny-" + hyphenated(c));
      // A fatal check, so neither pointer is dereferenced when a lookup fails.
      ASSERT_TRUE(allow && deny) << c;
      // Each allow permission names only its own command, and its deny list is empty; the deny
      // permission mirrors this.
      EXPECT_EQ(strings(allow->allowed_commands), Strings{c});
      EXPECT_TRUE(allow->denied_commands.empty());
      EXPECT_EQ(strings(deny->denied_commands), Strings{c});
      EXPECT_TRUE(deny->allowed_commands.empty());
    }
  }
}

TEST(ManifestTable, LookUpGivesTheNamedPermission) {
  // The designated initializer leaves every other field at its default, so the equality also
  // checks that they are empty.
  const Permission* tooltip =
      shell::acl::find_permission(manifest("core:tray"), "deny-set-tooltip");
  ASSERT_NE(tooltip, nullptr);
  // A static array, so the string_views it holds stay valid while the Permission is compared.
  constexpr std::string_view set_tooltip[] = {"set_tooltip"};
  EXPECT_EQ(*tooltip,
            (Permission{.identifier = "deny-set-tooltip", .denied_commands = set_tooltip}));
  EXPECT_NE(shell::acl::find_permission(manifest("core:tray"), "allow-set-show-menu-on-left-click"),
            nullptr);
  EXPECT_NE(shell::acl::find_permission(manifest("core:menu"), "allow-set-as-help-menu-for-nsapp"),
            nullptr);
  EXPECT_NE(shell::acl::find_permission(manifest("core:app"), "allow-shell-version"), nullptr);
  // Lookup is exact: a differently hyphenated identifier finds nothing.
  EXPECT_EQ(shell::acl::find_permission(manifest("core:tray"), "allow-set-tool-tip"), nullptr);
  // "core:tray" has a default_set but no permission set named "default", because default_set is
  // kept apart from permission_sets.
  EXPECT_EQ(shell::acl::find_permission_set(manifest("core:tray"), "default"), nullptr);
  // "core:" begins several keys but is not a key itself, so find_manifest does not match on
  // prefix.
  EXPECT_EQ(shell::acl::find_manifest(manifests(), "core:"), nullptr);
}

TEST(ManifestTable, RecordsCarryOnlyWhatTheyAreGiven) {
  for (const auto& [key, m] : manifests()) {
    SCOPED_TRACE(key);
    // Every manifest has no manifest scope value and a default set named "default" with an empty
    // description.
    EXPECT_FALSE(m.manifest_scope_value);
    ASSERT_TRUE(m.default_set);
    EXPECT_EQ(m.default_set->identifier, "default");
    EXPECT_EQ(m.default_set->description, "");
    for (const auto& [id, p] : m.permissions) {
      EXPECT_EQ(p.identifier, id);
      // Description, deny scope, platforms and version are unset on every permission, in every
      // manifest.
      EXPECT_FALSE(p.description || p.scope_deny || p.platforms || p.version) << id;
      // Only the path scopes of "fs" ("scope" itself is none) and the opener's default URLs.
      bool scoped = (key == "fs" && id.starts_with("scope-")) ||
                    (key == "opener" && id == "allow-default-urls");
      EXPECT_EQ(p.scope_allow.has_value(), scoped) << id;
    }
    for (const auto& [id, set] : m.permission_sets) {
      EXPECT_EQ(set.identifier, id);
      EXPECT_EQ(set.description, "");
      // A set and a permission may not share an identifier, which keeps names unambiguous.
      EXPECT_FALSE(m.permissions.contains(id)) << id << " is both a permission and a set";
    }
  }
}

// Default sets are compared as vectors in their stored order, which is not sorted: "core:app"
// starts with "allow-version". "core" lists the other core manifests' default sets as
// "<key>:default".
TEST(ManifestTable, DefaultSetsKeepTheirStoredOrder) {
  const std::vector<std::pair<std::string, Strings>> cases = {
      {"clipboard-manager", {}},
      {"core",
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"}},
      {"core:app",
       {"allow-version", "allow-name", "allow-shell-version", "allow-identifier",
        "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
        "allow-supports-multiple-windows"}},
      {"core:event", {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
      {"core:image",
       {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
      {"core:menu",
       {"allow-new",
        "allow-append",
        "allow-prepend",
        "allow-insert",
        "allow-remove",
        "allow-remove-at",
        "allow-items",
        "allow-get",
        "allow-popup",
        "allow-create-default",
        "allow-set-as-app-menu",
        "allow-set-as-window-menu",
        "allow-text",
        "allow-set-text",
        "allow-is-enabled",
        "allow-set-enabled",
        "allow-set-accelerator",
        "allow-set-as-windows-menu-for-nsapp",
        "allow-set-as-help-menu-for-nsapp",
        "allow-is-checked",
        "allow-set-checked",
        "allow-set-icon"}},
      {"core:path",
       {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
        "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"}},
      {"core:resources", {"allow-close"}},
      {"core:tray",
       {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
        "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
        "allow-set-icon-as-template", "allow-set-icon-with-as-template",
        "allow-set-show-menu-on-left-click"}},
      {"core:webview",
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
        "allow-internal-toggle-devtools"}},
      {"core:window", {"allow-get-all-windows",    "allow-scale-factor",
                       "allow-inner-position",     "allow-outer-position",
                       "allow-inner-size",         "allow-outer-size",
                       "allow-is-fullscreen",      "allow-is-minimized",
                       "allow-is-maximized",       "allow-is-focused",
                       "allow-is-decorated",       "allow-is-resizable",
                       "allow-is-maximizable",     "allow-is-minimizable",
                       "allow-is-closable",        "allow-is-visible",
                       "allow-is-enabled",         "allow-title",
                       "allow-current-monitor",    "allow-primary-monitor",
                       "allow-monitor-from-point", "allow-available-monitors",
                       "allow-cursor-position",    "allow-theme",
                       "allow-is-always-on-top",   "allow-activity-name",
                       "allow-scene-identifier",   "allow-internal-toggle-maximize"}},
      {"dialog", {"allow-message", "allow-save", "allow-open"}},
      {"fs", {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}},
      {"opener", {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
      {"window-state", {"allow-filename", "allow-restore-state", "allow-save-window-state"}},
  };
  for (const auto& [key, expected] : cases) {
    // Fatal, so the next line never dereferences an empty default_set.
    ASSERT_TRUE(manifest(key).default_set) << key;
    EXPECT_EQ(strings(manifest(key).default_set->permissions), expected) << key;
  }
}

// "allow-ask" and "allow-confirm" govern the "message" command, so "dialog" has identifiers that
// match no command name and cannot follow the naming rule.
TEST(ManifestTable, DialogPermissionsGovernMessageForAskAndConfirm) {
  constexpr std::string_view message[] = {"message"};
  constexpr std::string_view open[] = {"open"};
  constexpr std::string_view save[] = {"save"};
  // Listed in identifier order, matching the map's iteration, and compared field by field.
  const std::vector<Permission> expected = {
      {.identifier = "allow-ask", .allowed_commands = message},
      {.identifier = "allow-confirm", .allowed_commands = message},
      {.identifier = "allow-message", .allowed_commands = message},
      {.identifier = "allow-open", .allowed_commands = open},
      {.identifier = "allow-save", .allowed_commands = save},
      {.identifier = "deny-ask", .denied_commands = message},
      {.identifier = "deny-confirm", .denied_commands = message},
      {.identifier = "deny-message", .denied_commands = message},
      {.identifier = "deny-open", .denied_commands = open},
      {.identifier = "deny-save", .denied_commands = save},
  };
  std::vector<Permission> actual;
  for (const auto& [id, p] : manifest("dialog").permissions) actual.push_back(p);
  EXPECT_EQ(actual, expected);
}

// "allow-default-urls" carries no commands, only an allow scope; its JSON is the same list that
// the grants test expects for the opener's global scope.
TEST(ManifestTable, OpenerDefaultUrlsCarryOnlyScopeEntries) {
  const PermissionManifest& opener = manifest("opener");
  const Permission* urls = shell::acl::find_permission(opener, "allow-default-urls");
  ASSERT_NE(urls, nullptr);
  EXPECT_TRUE(urls->allowed_commands.empty());
  EXPECT_TRUE(urls->denied_commands.empty());
  ASSERT_TRUE(urls->scope_allow);
  EXPECT_EQ(scope_json(*urls->scope_allow),
            nlohmann::json::parse(
                R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
  Strings identifiers;
  for (const auto& [id, p] : opener.permissions) identifiers.emplace_back(id);
  // Sorted identifiers; "allow-default-urls" has no matching deny permission, and "open_path" has
  // its pair even though the default set leaves it out.
  EXPECT_EQ(identifiers, (Strings{"allow-default-urls", "allow-open-path", "allow-open-url",
                                  "allow-reveal-item-in-dir", "deny-open-path", "deny-open-url",
                                  "deny-reveal-item-in-dir"}));
}

}  // namespace
