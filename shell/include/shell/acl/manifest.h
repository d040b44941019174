#pragma once

// The permission vocabulary: manifests, their permissions and permission sets.
//
// A ManifestTable is built once, on whichever thread builds the application's access tables, and
// is read-only afterwards; every value here owns its texts and lists, so a table can be moved
// between threads freely.

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell::acl {

// A scope entry: null, boolean, number (signed 64-bit or double), text, list or map. Maps keep
// their keys in bytewise order, which is nlohmann::json's default object representation.
using ScopeValue = nlohmann::json;

struct Permission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<ScopeValue>> scope_allow;
  std::optional<std::vector<ScopeValue>> scope_deny;
  std::optional<std::vector<std::uint8_t>> platforms;
  std::optional<std::uint64_t> version;  // positive when present

  friend bool operator==(const Permission&, const Permission&) = default;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  // References: a bare identifier of the same manifest, or another manifest's key, ":" and a name
  // in that manifest (such as "core:app:default").
  std::vector<std::string> permissions;

  friend bool operator==(const PermissionSet&, const PermissionSet&) = default;
};

// Ordered by bytewise comparison of the key text; std::less<> also allows look-up by string_view.
template <typename V>
using OrderedTextMap = std::map<std::string, V, std::less<>>;

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  OrderedTextMap<Permission> permissions;
  OrderedTextMap<PermissionSet> permission_sets;
  std::optional<ScopeValue> manifest_scope_value;
};

using ManifestTable = OrderedTextMap<PermissionManifest>;

// Stores value under key and hands back whatever the map held there before.
template <typename Map, typename Key, typename Value>
std::optional<typename Map::mapped_type> insert_or_replace(Map& map, Key&& key, Value&& value) {
  auto [it, inserted] = map.try_emplace(std::forward<Key>(key), std::forward<Value>(value));
  if (inserted) return std::nullopt;
  return std::exchange(it->second, std::forward<Value>(value));
}

inline std::optional<Permission> insert_permission(OrderedTextMap<Permission>& map, std::string key,
                                                   Permission value) {
  return insert_or_replace(map, std::move(key), std::move(value));
}

inline std::optional<PermissionSet> insert_permission_set(OrderedTextMap<PermissionSet>& map,
                                                          std::string key, PermissionSet value) {
  return insert_or_replace(map, std::move(key), std::move(value));
}

inline std::optional<PermissionManifest> insert_permission_manifest(ManifestTable& table,
                                                                    std::string key,
                                                                    PermissionManifest value) {
  return insert_or_replace(table, std::move(key), std::move(value));
}

// Puts key into a scope map (an object ScopeValue) and returns the value it replaced, if any.
std::optional<ScopeValue> insert_scope_value(ScopeValue& map, std::string key, ScopeValue value);

const PermissionManifest* find_manifest(const ManifestTable& table, std::string_view key);
const Permission* find_permission(const PermissionManifest& manifest, std::string_view id);
const PermissionSet* find_permission_set(const PermissionManifest& manifest, std::string_view id);

}  // namespace shell::acl
