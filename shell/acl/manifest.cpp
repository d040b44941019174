#include "shell/acl/manifest.h"

namespace shell::acl {

std::optional<ScopeValue> insert_scope_value(ScopeValue& map, std::string key, ScopeValue value) {
  if (!map.is_object()) map = ScopeValue::object();
  auto& object = map.get_ref<ScopeValue::object_t&>();
  return insert_or_replace(object, std::move(key), std::move(value));
}

namespace {

template <typename Map>
const typename Map::mapped_type* find_in(const Map& map, std::string_view key) {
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
