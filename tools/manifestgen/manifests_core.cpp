// The manifests of the shell's core command groups, and "core", which only gathers their
// default sets.

#include <array>
#include <string_view>

#include "manifest_rules.h"

namespace context::manifests {

namespace {

struct GroupManifest {
  std::string_view key;
  std::string_view commands;  // bytewise order
  std::string_view defaults;  // commands whose allow- permission the default set names, in order
};

// The order in which "core" names the groups' default sets.
constexpr std::array GROUPS{
    GroupManifest{
        .key = "core:path",
        .commands = "basename dirname extname is_absolute join normalize resolve "
                    "resolve_directory",
        .defaults = "resolve_directory resolve normalize join dirname extname basename "
                    "is_absolute",
    },
    GroupManifest{
        .key = "core:event",
        .commands = "emit emit_to listen unlisten",
        .defaults = "listen unlisten emit emit_to",
    },
    GroupManifest{
        .key = "core:window",
        .commands =
            "activity_name available_monitors center close create current_monitor "
            "cursor_position destroy get_all_windows hide inner_position inner_size "
            "internal_toggle_maximize is_always_on_top is_closable is_decorated is_enabled "
            "is_focused is_fullscreen is_maximizable is_maximized is_minimizable is_minimized "
            "is_resizable is_visible maximize minimize monitor_from_point outer_position "
            "outer_size primary_monitor request_user_attention scale_factor scene_identifier "
            "set_always_on_bottom set_always_on_top set_background_color set_badge_count "
            "set_badge_label set_closable set_content_protected set_cursor_grab set_cursor_icon "
            "set_cursor_position set_cursor_visible set_decorations set_effects set_enabled "
            "set_focus set_focusable set_fullscreen set_icon set_ignore_cursor_events "
            "set_max_size set_maximizable set_min_size set_minimizable set_overlay_icon "
            "set_position set_progress_bar set_resizable set_shadow set_simple_fullscreen "
            "set_size set_size_constraints set_skip_taskbar set_theme set_title "
            "set_title_bar_style set_visible_on_all_workspaces show start_dragging "
            "start_resize_dragging theme title toggle_maximize unmaximize unminimize",
        // Reading a window's state, plus the shell's own maximize toggle.
        .defaults =
            "get_all_windows scale_factor inner_position outer_position inner_size outer_size "
            "is_fullscreen is_minimized is_maximized is_focused is_decorated is_resizable "
            "is_maximizable is_minimizable is_closable is_visible is_enabled title "
            "current_monitor primary_monitor monitor_from_point available_monitors "
            "cursor_position theme is_always_on_top activity_name scene_identifier "
            "internal_toggle_maximize",
    },
    GroupManifest{
        .key = "core:webview",
        .commands = "clear_all_browsing_data create_webview create_webview_window get_all_webviews "
                    "internal_toggle_devtools print reparent set_webview_auto_resize "
                    "set_webview_background_color set_webview_focus set_webview_position "
                    "set_webview_size set_webview_zoom webview_close webview_hide webview_position "
                    "webview_show webview_size",
        .defaults = "get_all_webviews webview_position webview_size internal_toggle_devtools",
    },
    GroupManifest{
        .key = "core:app",
        .commands = "app_hide app_show bundle_type default_window_icon "
                    "fetch_data_store_identifiers identifier name register_listener "
                    "remove_data_store remove_listener set_app_theme set_dock_visibility "
                    "shell_version supports_multiple_windows version",
        .defaults = "version name shell_version identifier bundle_type register_listener "
                    "remove_listener supports_multiple_windows",
    },
    GroupManifest{
        .key = "core:image",
        .commands = "from_bytes from_path new rgba size",
        .defaults = "new from_bytes from_path rgba size",
    },
    GroupManifest{
        .key = "core:resources",
        .commands = "close",
        .defaults = "close",
    },
    GroupManifest{
        .key = "core:menu",
        .commands =
            "append create_default get insert is_checked is_enabled items new popup prepend "
            "remove remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp "
            "set_as_window_menu set_as_windows_menu_for_nsapp set_checked set_enabled set_icon "
            "set_text text",
        .defaults = "new append prepend insert remove remove_at items get popup create_default "
                    "set_as_app_menu set_as_window_menu text set_text is_enabled set_enabled "
                    "set_accelerator set_as_windows_menu_for_nsapp set_as_help_menu_for_nsapp "
                    "is_checked set_checked set_icon",
    },
    GroupManifest{
        .key = "core:tray",
        .commands = "get_by_id new remove_by_id set_icon set_icon_as_template "
                    "set_icon_with_as_template set_menu set_show_menu_on_left_click "
                    "set_temp_dir_path set_title set_tooltip set_visible",
        .defaults = "new get_by_id remove_by_id set_icon set_menu set_tooltip set_title "
                    "set_visible set_temp_dir_path set_icon_as_template "
                    "set_icon_with_as_template set_show_menu_on_left_click",
    },
};

}  // namespace

void add_core_manifests(ManifestTable& table) {
  PermissionManifest core;
  std::vector<std::string> core_defaults;
  for (const GroupManifest& group : GROUPS) {
    add_manifest(table, std::string(group.key), from_commands(group.commands, group.defaults));
    core_defaults.push_back(std::string(group.key) + ":default");
  }
  core.default_set = make_set("default", std::move(core_defaults));
  add_manifest(table, "core", std::move(core));
}

}  // namespace context::manifests
