// The manifests of the clipboard, dialog, opener and window-state plug-ins.

#include "manifest_rules.h"

namespace context::manifests {

namespace {

namespace acl = shell::acl;

acl::PermissionManifest dialog_manifest() {
  acl::PermissionManifest manifest = from_commands("message open save", "message save open");
  // The page-side ask and confirm functions are message dialogs with other buttons.
  add_allow_deny_pair(manifest, "ask", "message");
  add_allow_deny_pair(manifest, "confirm", "message");
  return manifest;
}

acl::PermissionManifest opener_manifest() {
  acl::PermissionManifest manifest =
      from_commands("open_path open_url reveal_item_in_dir", "open_url reveal_item_in_dir");
  // Addresses that pages may hand to the desktop's default application.
  acl::Permission urls{.identifier = "allow-default-urls",
                       .scope_allow = std::vector<acl::ScopeValue>{}};
  for (std::string_view url : words("mailto:* tel:* http://* https://*")) {
    acl::ScopeValue entry = acl::ScopeValue::object();
    acl::insert_scope_value(entry, "url", std::string(url));
    urls.scope_allow->push_back(std::move(entry));
  }
  std::string key = urls.identifier;
  acl::insert_permission(manifest.permissions, std::move(key), std::move(urls));
  manifest.default_set->permissions.push_back("allow-default-urls");
  return manifest;
}

}  // namespace

void add_plugin_manifests(acl::ManifestTable& table) {
  add_manifest(table, "clipboard-manager",
               from_commands("clear read_image read_text write_html write_image write_text", ""));
  add_manifest(table, "dialog", dialog_manifest());
  add_manifest(table, "opener", opener_manifest());
  add_manifest(table, "window-state",
               from_commands("filename restore_state save_window_state",
                             "filename restore_state save_window_state"));
}

}  // namespace context::manifests
