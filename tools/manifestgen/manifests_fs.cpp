// The file-system plug-in's manifest: a permission pair per command, grouped permissions, path
// scopes over the base folders and the sets that pair the two.

#include <array>
#include <string_view>

#include "manifest_rules.h"

namespace context::manifests {

namespace {

constexpr std::string_view FS_COMMANDS =
    "copy_file create exists fstat ftruncate lstat mkdir open read read_dir read_file "
    "read_text_file read_text_file_lines read_text_file_lines_next remove rename seek size "
    "start_accessing_security_scoped_resource stat stop_accessing_security_scoped_resource "
    "truncate unwatch watch write write_file write_text_file";

struct Grouped {
  std::string_view identifier;
  std::string_view allowed;
};

constexpr std::array GROUPED{
    Grouped{"read-all",
            "read_dir read_file read open read_text_file read_text_file_lines "
            "read_text_file_lines_next seek stat lstat fstat exists watch unwatch"},
    Grouped{"read-dirs", "read_dir stat lstat fstat exists"},
    Grouped{"read-files",
            "read_file read open read_text_file read_text_file_lines read_text_file_lines_next "
            "seek stat lstat fstat exists"},
    Grouped{"read-meta", "read_dir stat lstat fstat exists size"},
    Grouped{"write-all",
            "mkdir create copy_file remove rename truncate ftruncate write write_file "
            "write_text_file"},
    Grouped{"write-files",
            "create copy_file remove rename truncate ftruncate write write_file write_text_file"},
    // The last entries name path-scope permissions; they stand here as command names.
    Grouped{"create-app-specific-dirs", "mkdir scope-app-index"},
    Grouped{"read-app-specific-dirs-recursive",
            "read_dir read_file read_text_file read_text_file_lines read_text_file_lines_next "
            "exists scope-app-recursive"},
    Grouped{"scope", ""},
};

// The groups of one base folder each; its variable is "$" and the group name in capitals.
constexpr std::string_view FOLDER_GROUPS =
    "appcache appconfig appdata applocaldata applog audio cache config data desktop document "
    "download exe font home localdata log picture public resource runtime temp template video";
// The group "app" stands for the application's own folders, in this order.
constexpr std::string_view APP_FOLDERS = "appconfig appdata applocaldata appcache applog";

std::string variable(std::string_view group) {
  std::string text = "$";
  for (char c : group) text.push_back(static_cast<char>(c - 'a' + 'A'));
  return text;
}

ScopeEntry path_entry(std::string text) {
  return {.key = "path", .text = std::move(text)};
}

// scope-<group><suffix>: for each folder its variable, then (unless glob is empty) the variable
// followed by glob.
void add_path_scope(PermissionManifest& manifest, const std::string& group, std::string_view suffix,
                    const std::vector<std::string_view>& folders, std::string_view glob) {
  Permission permission{.identifier = "scope-" + group + std::string(suffix),
                        .scope_allow = std::vector<ScopeEntry>{}};
  for (std::string_view folder : folders) {
    std::string var = variable(folder);
    permission.scope_allow->push_back(path_entry(var));
    if (!glob.empty()) permission.scope_allow->push_back(path_entry(var + std::string(glob)));
  }
  insert_permission(manifest, std::move(permission));
}

void add_folder_group(PermissionManifest& manifest, const std::string& group,
                      const std::vector<std::string_view>& folders) {
  add_path_scope(manifest, group, "", folders, "/*");
  add_path_scope(manifest, group, "-index", folders, "");
  add_path_scope(manifest, group, "-recursive", folders, "/**");

  // Each set pairs a grouped permission with one of the group's scopes; the meta sets take the
  // index scope, the folders themselves, where reading and writing take the plain one.
  const std::string scope = "scope-" + group;
  const std::array<std::array<std::string, 3>, 6> sets{{
      {"-meta", "read-meta", scope + "-index"},
      {"-meta-recursive", "read-meta", scope + "-recursive"},
      {"-read", "read-all", scope},
      {"-read-recursive", "read-all", scope + "-recursive"},
      {"-write", "write-all", scope},
      {"-write-recursive", "write-all", scope + "-recursive"},
  }};
  for (const auto& [suffix, grouped, scope_id] : sets) {
    std::string id = "allow-" + group + suffix;
    insert_permission_set(manifest, make_set(id, {grouped, scope_id}));
  }
}

PermissionManifest fs_manifest() {
  PermissionManifest manifest = from_commands(FS_COMMANDS, "");
  // Two allow permissions let companion commands through; their deny twins keep to their own.
  manifest.permissions.at("allow-read-text-file-lines").allowed_commands =
      word_strings("read_text_file_lines read_text_file_lines_next");
  manifest.permissions.at("allow-write-file").allowed_commands =
      word_strings("write_file open write");

  // The web-view data permissions carry nothing.
  add_permission(manifest, "deny-webview-data-linux", {});
  add_permission(manifest, "deny-webview-data-windows", {});

  for (const Grouped& grouped : GROUPED)
    add_permission(manifest, std::string(grouped.identifier), word_strings(grouped.allowed));

  add_folder_group(manifest, "app", words(APP_FOLDERS));
  for (std::string_view group : words(FOLDER_GROUPS))
    add_folder_group(manifest, std::string(group), {group});

  insert_permission_set(
      manifest,
      make_set("deny-default", word_strings("deny-webview-data-linux deny-webview-data-windows")));
  manifest.default_set = make_set(
      "default",
      word_strings("create-app-specific-dirs read-app-specific-dirs-recursive deny-default"));
  return manifest;
}

}  // namespace

void add_fs_manifest(ManifestTable& table) {
  add_manifest(table, "fs", fs_manifest());
}

}  // namespace context::manifests
