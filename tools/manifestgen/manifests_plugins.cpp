// The manifests of the clipboard, dialog, opener and window-state plug-ins.

#include "manifest_rules.h"

namespace context::manifests {

namespace {

PermissionManifest dialog_manifest() {
  PermissionManifest manifest = from_commands("message open save", "message save open");
  // The page-side ask and confirm functions are message dialogs with other buttons.
  add_allow_deny_pair(manifest, "ask", "message");
  add_allow_deny_pair(manifest, "confirm", "message");
  return manifest;
}

PermissionManifest opener_manifest() {
  PermissionManifest manifest =
      from_commands("open_path open_url reveal_item_in_dir", "open_url reveal_item_in_dir");
  // Addresses that pages may hand to the desktop's default application.
  Permission urls{.identifier = "allow-default-urls", .scope_allow = std::vector<ScopeEntry>{}};
  for (std::string_view url : words("mailto:* tel:* http://* https://*"))
    urls.scope_allow->push_back({.key = "url", .text = std::string(url)});
  insert_permission(manifest, std::move(urls));
  manifest.default_set->permissions.emplace_back("allow-default-urls");
  return manifest;
}

}  // namespace

void add_plugin_manifests(ManifestTable& table) {
  add_manifest(table, "clipboard-manager",
               from_commands("clear read_image read_text write_html write_image write_text", ""));
  add_manifest(table, "dialog", dialog_manifest());
  add_manifest(table, "opener", opener_manifest());
  add_manifest(table, "window-state",
               from_commands("filename restore_state save_window_state",
                             "filename restore_state save_window_state"));
}

}  // namespace context::manifests
