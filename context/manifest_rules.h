#pragma once

// How the context spells its permission manifests out: most permissions follow from a manifest's
// command list, so the data is written as lists of names and expanded here. A list of names is
// one text of words separated by spaces, which keeps long lists readable.

#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/manifest.h"

namespace context::manifests {

// The words of a list, as views into it, and as owned texts.
std::vector<std::string_view> words(std::string_view list);
std::vector<std::string> word_strings(std::string_view list);

// "allow-"/"deny-" identifiers use hyphens where command names use underscores.
std::string permission_suffix(std::string_view command);

void add_permission(shell::acl::PermissionManifest& manifest, std::string identifier,
                    std::vector<std::string> allowed, std::vector<std::string> denied = {});

// The "allow-<suffix>" / "deny-<suffix>" pair governing one command.
void add_allow_deny_pair(shell::acl::PermissionManifest& manifest, std::string_view suffix,
                         std::string_view command);

// One allow/deny pair per command, and a default set of the allow permissions of default_commands
// in the order given.
shell::acl::PermissionManifest from_commands(std::string_view commands,
                                             std::string_view default_commands);

shell::acl::PermissionSet make_set(std::string identifier, std::vector<std::string> members);

void add_manifest(shell::acl::ManifestTable& table, std::string key,
                  shell::acl::PermissionManifest manifest);

// Each file of manifests contributes its entries through one of these.
void add_core_manifests(shell::acl::ManifestTable& table);
void add_plugin_manifests(shell::acl::ManifestTable& table);
void add_fs_manifest(shell::acl::ManifestTable& table);

}  // namespace context::manifests
