#include "shell/acl/manifest.h"

namespace shell::acl {

ScopeValue to_scope_value(const StoredScopeEntry& entry) {
  ScopeValue value = ScopeValue::object();
  value.emplace(std::string(entry.key), std::string(entry.text));
  return value;
}

namespace {

template <typename Map>
const typename Map::value_type::second_type* find_in(const Map& map, std::string_view key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

const PermissionManifest* find_manifest(const ManifestTable& table, std::string_view key) {
  return find_in(table, key);
}

const Permission* find_permission(const PermissionManifest& manifest, std::string_view id) {
  return find_in(manifest.permissions, id);
}

const PermissionSet* find_permission_set(const PermissionManifest& manifest, std::string_view id) {
  return find_in(manifest.permission_sets, id);
}

}  // namespace shell::acl
