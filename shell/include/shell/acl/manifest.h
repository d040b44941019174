#pragma once

// The permission vocabulary: manifests, their permissions and permission sets.
//
// Manifests are fixed when the program is built. Their records are laid out in static storage as
// constants and only refer to it: a ManifestTable costs nothing to make, never changes, and any
// thread may read it.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace shell::acl {

// A scope entry as a plug-in reads it: null, boolean, number (signed 64-bit or double), text,
// list or map. Maps keep their keys in bytewise order, which is nlohmann::json's default object
// representation.
using ScopeValue = nlohmann::json;

// A scope entry as a manifest stores it: a map of one key to a text, the only kind of entry the
// manifests hold.
struct StoredScopeEntry {
  std::string_view key;
  std::string_view text;

  friend bool operator==(const StoredScopeEntry&, const StoredScopeEntry&) = default;
};

ScopeValue to_scope_value(const StoredScopeEntry& entry);

using Names = std::span<const std::string_view>;
using StoredScopeList = std::span<const StoredScopeEntry>;

namespace detail {

template <typename T>
constexpr bool same_items(std::span<const T> a, std::span<const T> b) {
  return std::ranges::equal(a, b);
}

template <typename T>
constexpr bool same_items(const std::optional<std::span<const T>>& a,
                          const std::optional<std::span<const T>>& b) {
  return a.has_value() == b.has_value() && (!a || std::ranges::equal(*a, *b));
}

}  // namespace detail

struct Permission {
  std::string_view identifier;
  std::optional<std::string_view> description;
  Names allowed_commands;
  Names denied_commands;
  std::optional<StoredScopeList> scope_allow;
  std::optional<StoredScopeList> scope_deny;
  std::optional<std::span<const std::uint8_t>> platforms;
  std::optional<std::uint64_t> version;  // positive when present

  // Equal records hold equal lists, wherever those are stored.
  friend constexpr bool operator==(const Permission& a, const Permission& b) {
    return a.identifier == b.identifier && a.description == b.description &&
           detail::same_items(a.allowed_commands, b.allowed_commands) &&
           detail::same_items(a.denied_commands, b.denied_commands) &&
           detail::same_items(a.scope_allow, b.scope_allow) &&
           detail::same_items(a.scope_deny, b.scope_deny) &&
           detail::same_items(a.platforms, b.platforms) && a.version == b.version;
  }
};

struct PermissionSet {
  std::string_view identifier;
  std::string_view description;
  // References: a bare identifier of the same manifest, or another manifest's key, ":" and a name
  // in that manifest (such as "core:app:default").
  Names permissions;

  friend constexpr bool operator==(const PermissionSet& a, const PermissionSet& b) {
    return a.identifier == b.identifier && a.description == b.description &&
           detail::same_items(a.permissions, b.permissions);
  }
};

// Ordered by bytewise comparison of the key text; std::less<> also allows look-up by string_view.
template <typename V>
using OrderedTextMap = std::map<std::string, V, std::less<>>;

// A map over entries in static storage that are already in bytewise key order. Iterating gives
// (key, value) pairs in that order, as an OrderedTextMap would.
template <typename V>
class StaticTextMap {
 public:
  using value_type = std::pair<std::string_view, V>;
  using const_iterator = const value_type*;

  constexpr StaticTextMap() = default;
  constexpr explicit StaticTextMap(std::span<const value_type> sorted) : entries_(sorted) {}

  constexpr const_iterator begin() const { return entries_.data(); }
  constexpr const_iterator end() const { return entries_.data() + entries_.size(); }
  constexpr std::size_t size() const { return entries_.size(); }
  constexpr bool empty() const { return entries_.empty(); }

  constexpr const_iterator find(std::string_view key) const {
    auto it = std::ranges::lower_bound(entries_, key, {}, &value_type::first);
    return it != entries_.end() && it->first == key ? &*it : end();
  }
  constexpr bool contains(std::string_view key) const { return find(key) != end(); }
  const V& at(std::string_view key) const {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("no entry " + std::string(key));
    return it->second;
  }

 private:
  std::span<const value_type> entries_;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  StaticTextMap<Permission> permissions;
  StaticTextMap<PermissionSet> permission_sets;
  std::optional<StoredScopeEntry> manifest_scope_value;
};

using ManifestTable = StaticTextMap<PermissionManifest>;

// Stores value under key and hands back whatever the map held there before.
template <typename Map, typename Key, typename Value>
std::optional<typename Map::mapped_type> insert_or_replace(Map& map, Key&& key, Value&& value) {
  auto [it, inserted] = map.try_emplace(std::forward<Key>(key), std::forward<Value>(value));
  if (inserted) return std::nullopt;
  return std::exchange(it->second, std::forward<Value>(value));
}

const PermissionManifest* find_manifest(const ManifestTable& table, std::string_view key);
const Permission* find_permission(const PermissionManifest& manifest, std::string_view id);
const PermissionSet* find_permission_set(const PermissionManifest& manifest, std::string_view id);

}  // namespace shell::acl
