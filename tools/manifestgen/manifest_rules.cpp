#include "manifest_rules.h"

#include <algorithm>

namespace context::manifests {

void insert_permission(PermissionManifest& manifest, Permission permission) {
  std::string key = permission.identifier;
  manifest.permissions.insert_or_assign(std::move(key), std::move(permission));
}

void insert_permission_set(PermissionManifest& manifest, PermissionSet set) {
  std::string key = set.identifier;
  manifest.permission_sets.insert_or_assign(std::move(key), std::move(set));
}

std::vector<std::string_view> words(std::string_view list) {
  std::vector<std::string_view> result;
  result.reserve(std::ranges::count(list, ' ') + 1);
  std::size_t begin = list.find_first_not_of(' ');
  while (begin != std::string_view::npos) {
    std::size_t end = list.find(' ', begin);
    result.push_back(list.substr(begin, end - begin));
    begin = list.find_first_not_of(' ', end);
  }
  return result;
}

std::vector<std::string> word_strings(std::string_view list) {
  std::vector<std::string_view> views = words(list);
  return {views.begin(), views.end()};
}

std::string permission_suffix(std::string_view command) {
  std::string suffix(command);
  std::ranges::replace(suffix, '_', '-');
  return suffix;
}

void add_permission(PermissionManifest& manifest, std::string identifier,
                    std::vector<std::string> allowed, std::vector<std::string> denied) {
  insert_permission(manifest, {.identifier = std::move(identifier),
                               .allowed_commands = std::move(allowed),
                               .denied_commands = std::move(denied)});
}

void add_allow_deny_pair(PermissionManifest& manifest, std::string_view suffix,
                         std::string_view command) {
  add_permission(manifest, "allow-" + std::string(suffix), {std::string(command)});
  add_permission(manifest, "deny-" + std::string(suffix), {}, {std::string(command)});
}

PermissionManifest from_commands(std::string_view commands, std::string_view default_commands) {
  PermissionManifest manifest;
  for (std::string_view command : words(commands))
    add_allow_deny_pair(manifest, permission_suffix(command), command);
  std::vector<std::string> defaults;
  defaults.reserve(std::ranges::count(default_commands, ' ') + 1);
  for (std::string_view command : words(default_commands))
    defaults.push_back("allow-" + permission_suffix(command));
  manifest.default_set = make_set("default", std::move(defaults));
  return manifest;
}

PermissionSet make_set(std::string identifier, std::vector<std::string> members) {
  return {.identifier = std::move(identifier), .permissions = std::move(members)};
}

void add_manifest(ManifestTable& table, std::string key, PermissionManifest manifest) {
  table.insert_or_assign(std::move(key), std::move(manifest));
}

}  // namespace context::manifests
