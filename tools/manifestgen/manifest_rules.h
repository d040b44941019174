#pragma once

// How the context spells its permission manifests out: most permissions follow from a manifest's
// command list, so the data is written as lists of names and expanded here. A list of names is
// one text of words separated by spaces, which keeps long lists readable.
//
// This runs while the program is built: the generator writes the manifests it assembles here as
// constants, so that the program itself has nothing to assemble. The records below are the
// generator's own drafts of the program's (shell/acl/manifest.h), with owned texts and lists.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace context::manifests {

// Every scope entry of the manifests is a map of one key to a text.
struct ScopeEntry {
  std::string key;
  std::string text;
};

struct Permission {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<ScopeEntry>> scope_allow;
};

struct PermissionSet {
  std::string identifier;
  std::vector<std::string> permissions;
};

// std::string orders its keys bytewise, the table order of the program's manifests.
struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> permission_sets;
};

using ManifestTable = std::map<std::string, PermissionManifest>;

// The insert helpers keep the later value of a repeated key, as the maps of the program did.
void insert_permission(PermissionManifest& manifest, Permission permission);
void insert_permission_set(PermissionManifest& manifest, PermissionSet set);

// The words of a list, as views into it, and as owned texts.
std::vector<std::string_view> words(std::string_view list);
std::vector<std::string> word_strings(std::string_view list);

// "allow-"/"deny-" identifiers use hyphens where command names use underscores.
std::string permission_suffix(std::string_view command);

void add_permission(PermissionManifest& manifest, std::string identifier,
                    std::vector<std::string> allowed, std::vector<std::string> denied = {});

// The "allow-<suffix>" / "deny-<suffix>" pair governing one command.
void add_allow_deny_pair(PermissionManifest& manifest, std::string_view suffix,
                         std::string_view command);

// One allow/deny pair per command, and a default set of the allow permissions of default_commands
// in the order given.
PermissionManifest from_commands(std::string_view commands, std::string_view default_commands);

PermissionSet make_set(std::string identifier, std::vector<std::string> members);

void add_manifest(ManifestTable& table, std::string key, PermissionManifest manifest);

// Each file of manifests contributes its entries through one of these.
void add_core_manifests(ManifestTable& table);
void add_plugin_manifests(ManifestTable& table);
void add_fs_manifest(ManifestTable& table);

}  // namespace context::manifests
