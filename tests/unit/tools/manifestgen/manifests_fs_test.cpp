#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "context/manifests.h"
#include "shell/acl/manifest.h"
#include "stored_lists.h"

namespace {

using shell::acl::Permission;
using shell::acl::PermissionManifest;
using Strings = std::vector<std::string>;

const PermissionManifest& fs() {
  static const PermissionManifest manifest = context::build_manifest_table().at("fs");
  return manifest;
}

const Permission& permission(std::string_view id) {
  static const Permission none;
  const Permission* p = shell::acl::find_permission(fs(), id);
  if (!p) ADD_FAILURE() << "no permission " << id;
  return p ? *p : none;
}

Strings paths(std::string_view id) {
  Strings texts;
  const Permission& p = permission(id);
  if (!p.scope_allow) return texts;
  for (const auto& entry : *p.scope_allow) {
    EXPECT_EQ(entry.key, "path") << entry.text;
    texts.emplace_back(entry.text);
  }
  return texts;
}

Strings set_members(std::string_view id) {
  const auto* set = shell::acl::find_permission_set(fs(), id);
  return set ? strings(set->permissions) : Strings{"<no set " + std::string(id) + ">"};
}

const Strings GROUPS = {"app",      "appcache",  "appconfig", "appdata",  "applocaldata",
                        "applog",   "audio",     "cache",     "config",   "data",
                        "desktop",  "document",  "download",  "exe",      "font",
                        "home",     "localdata", "log",       "picture",  "public",
                        "resource", "runtime",   "temp",      "template", "video"};

TEST(FsManifest, Figures) {
  EXPECT_EQ(fs().permissions.size(), 140u);
  EXPECT_EQ(fs().permission_sets.size(), 151u);
  std::size_t scoped = 0;
  std::size_t entries = 0;
  for (const auto& [id, p] : fs().permissions) {
    if (!p.scope_allow) continue;
    ++scoped;
    entries += p.scope_allow->size();
  }
  EXPECT_EQ(scoped, 75u);
  EXPECT_EQ(entries, 145u);
}

TEST(FsManifest, SingleCommandPermissionsWithTheirTwoExceptions) {
  const Strings commands = {"copy_file",
                            "create",
                            "exists",
                            "fstat",
                            "ftruncate",
                            "lstat",
                            "mkdir",
                            "open",
                            "read",
                            "read_dir",
                            "read_file",
                            "read_text_file",
                            "read_text_file_lines",
                            "read_text_file_lines_next",
                            "remove",
                            "rename",
                            "seek",
                            "size",
                            "start_accessing_security_scoped_resource",
                            "stat",
                            "stop_accessing_security_scoped_resource",
                            "truncate",
                            "unwatch",
                            "watch",
                            "write",
                            "write_file",
                            "write_text_file"};
  for (const std::string& c : commands) {
    std::string suffix = c;
    std::ranges::replace(suffix, '_', '-');
    EXPECT_EQ(strings(permission("deny-" + suffix).denied_commands), Strings{c});
    EXPECT_TRUE(permission("deny-" + suffix).allowed_commands.empty());
    if (c == "read_text_file_lines" || c == "write_file") continue;
    EXPECT_EQ(strings(permission("allow-" + suffix).allowed_commands), Strings{c});
  }
  EXPECT_EQ(strings(permission("allow-read-text-file-lines").allowed_commands),
            (Strings{"read_text_file_lines", "read_text_file_lines_next"}));
  EXPECT_EQ(strings(permission("allow-write-file").allowed_commands),
            (Strings{"write_file", "open", "write"}));
  EXPECT_TRUE(permission("allow-write-file").denied_commands.empty());
}

TEST(FsManifest, GroupedPermissionsKeepTheirCommandOrder) {
  const std::vector<std::pair<std::string, Strings>> cases = {
      {"read-all",
       {"read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines",
        "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists", "watch",
        "unwatch"}},
      {"read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"}},
      {"read-files",
       {"read_file", "read", "open", "read_text_file", "read_text_file_lines",
        "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists"}},
      {"read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}},
      {"write-all",
       {"mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write",
        "write_file", "write_text_file"}},
      {"write-files",
       {"create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
        "write_text_file"}},
      {"create-app-specific-dirs", {"mkdir", "scope-app-index"}},
      {"read-app-specific-dirs-recursive",
       {"read_dir", "read_file", "read_text_file", "read_text_file_lines",
        "read_text_file_lines_next", "exists", "scope-app-recursive"}},
      {"scope", {}},
  };
  for (const auto& [id, allowed] : cases) {
    const Permission& p = permission(id);
    EXPECT_EQ(strings(p.allowed_commands), allowed) << id;
    EXPECT_TRUE(p.denied_commands.empty()) << id;
    EXPECT_FALSE(p.scope_allow) << id;
  }
}

TEST(FsManifest, WebviewDataPermissionsCarryNothing) {
  for (std::string_view id : {"deny-webview-data-linux", "deny-webview-data-windows"}) {
    EXPECT_EQ(permission(id), (Permission{.identifier = id})) << id;
  }
  EXPECT_EQ(shell::acl::find_permission(fs(), "allow-webview-data-linux"), nullptr);
}

TEST(FsManifest, PathScopesListEachFolderInOrder) {
  EXPECT_EQ(paths("scope-app"),
            (Strings{"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA",
                     "$APPLOCALDATA/*", "$APPCACHE", "$APPCACHE/*", "$APPLOG", "$APPLOG/*"}));
  EXPECT_EQ(paths("scope-app-index"),
            (Strings{"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}));
  EXPECT_EQ(paths("scope-app-recursive"),
            (Strings{"$APPCONFIG", "$APPCONFIG/**", "$APPDATA", "$APPDATA/**", "$APPLOCALDATA",
                     "$APPLOCALDATA/**", "$APPCACHE", "$APPCACHE/**", "$APPLOG", "$APPLOG/**"}));
  EXPECT_EQ(paths("scope-home"), (Strings{"$HOME", "$HOME/*"}));
  EXPECT_EQ(paths("scope-home-index"), (Strings{"$HOME"}));
  EXPECT_EQ(paths("scope-home-recursive"), (Strings{"$HOME", "$HOME/**"}));
  EXPECT_EQ(paths("scope-log"), (Strings{"$LOG", "$LOG/*"}));
  EXPECT_EQ(paths("scope-exe-recursive"), (Strings{"$EXE", "$EXE/**"}));
  EXPECT_EQ(paths("scope-localdata-index"), (Strings{"$LOCALDATA"}));
  EXPECT_EQ(paths("scope-applocaldata"), (Strings{"$APPLOCALDATA", "$APPLOCALDATA/*"}));
  for (const std::string& group : GROUPS) {
    for (std::string_view suffix : {"", "-index", "-recursive"}) {
      const Permission& p = permission("scope-" + group + std::string(suffix));
      EXPECT_TRUE(p.allowed_commands.empty() && p.denied_commands.empty()) << p.identifier;
    }
  }
}

TEST(FsManifest, FolderSetsPairAGroupedPermissionWithAScope) {
  for (const std::string& g : GROUPS) {
    SCOPED_TRACE(g);
    EXPECT_EQ(set_members("allow-" + g + "-meta"), (Strings{"read-meta", "scope-" + g + "-index"}));
    EXPECT_EQ(set_members("allow-" + g + "-meta-recursive"),
              (Strings{"read-meta", "scope-" + g + "-recursive"}));
    EXPECT_EQ(set_members("allow-" + g + "-read"), (Strings{"read-all", "scope-" + g}));
    EXPECT_EQ(set_members("allow-" + g + "-read-recursive"),
              (Strings{"read-all", "scope-" + g + "-recursive"}));
    EXPECT_EQ(set_members("allow-" + g + "-write"), (Strings{"write-all", "scope-" + g}));
    EXPECT_EQ(set_members("allow-" + g + "-write-recursive"),
              (Strings{"write-all", "scope-" + g + "-recursive"}));
  }
  EXPECT_EQ(paths("scope-download-index"), (Strings{"$DOWNLOAD"}));
  EXPECT_EQ(paths("scope-download"), (Strings{"$DOWNLOAD", "$DOWNLOAD/*"}));
  EXPECT_EQ(set_members("deny-default"),
            (Strings{"deny-webview-data-linux", "deny-webview-data-windows"}));
}

TEST(FsManifest, EverySetEntryNamesAPermissionExceptTheDefaultsSet) {
  for (const auto& [id, set] : fs().permission_sets)
    for (std::string_view member : set.permissions)
      EXPECT_NE(shell::acl::find_permission(fs(), member), nullptr) << id << ": " << member;
  ASSERT_TRUE(fs().default_set);
  const Strings defaults = strings(fs().default_set->permissions);
  ASSERT_EQ(defaults.size(), 3u);
  EXPECT_NE(shell::acl::find_permission(fs(), defaults[0]), nullptr);
  EXPECT_NE(shell::acl::find_permission(fs(), defaults[1]), nullptr);
  EXPECT_NE(shell::acl::find_permission_set(fs(), defaults[2]), nullptr);
}

}  // namespace
