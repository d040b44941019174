#include "shell/acl/expansion.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace shell::acl;

ScopeValue entry(const char* key, const char* value) {
  return ScopeValue::object({{key, value}});
}

Permission allowing(std::string id, std::vector<std::string> commands) {
  return {.identifier = std::move(id), .allowed_commands = std::move(commands)};
}

void put(PermissionManifest& m, Permission p) {
  std::string key = p.identifier;
  insert_permission(m.permissions, std::move(key), std::move(p));
}

void put_set(PermissionManifest& m, std::string id, std::vector<std::string> members) {
  insert_permission_set(m.permission_sets, id, {.identifier = id, .permissions = members});
}

// "core" reaches into "core:a" through its default set, as the real "core" manifest does.
ManifestTable fixture() {
  ManifestTable table;
  PermissionManifest core;
  core.default_set = PermissionSet{.identifier = "default", .permissions = {"core:a:default"}};
  insert_permission_manifest(table, "core", std::move(core));

  PermissionManifest a;
  put(a, allowing("allow-x", {"x"}));
  put(a, allowing("allow-y", {"y"}));
  put(a, allowing("allow-xy", {"x", "y"}));
  put(a, {.identifier = "deny-z", .denied_commands = {"z"}});
  put(a, {.identifier = "scoped-x",
          .allowed_commands = {"x"},
          .scope_allow = std::vector{entry("p", "q")}});
  put_set(a, "x-twice", {"allow-x", "allow-xy"});
  put_set(a, "loop", {"loop"});
  a.default_set = PermissionSet{.identifier = "default", .permissions = {"allow-x"}};
  insert_permission_manifest(table, "core:a", std::move(a));

  PermissionManifest plug;
  put(plug, {.identifier = "urls", .scope_allow = std::vector{entry("url", "u:*")}});
  put(plug, {.identifier = "nothing"});
  insert_permission_manifest(table, "plug", std::move(plug));
  return table;
}

// One grant per run is enough to count runs.
const std::vector<CommandGrant> RUN(1);

std::map<std::string, std::size_t> counts(const OrderedTextMap<GrantList>& table) {
  std::map<std::string, std::size_t> out;
  for (const auto& [key, grants] : table) out[key] = grants.size();
  return out;
}

TEST(Expansion, EachReferenceAddsOneRunPerDistinctCommand) {
  struct Case {
    std::vector<PermissionRef> granted;
    std::map<std::string, std::size_t> allowed;
  };
  const std::vector<Case> cases = {
      {{{"core:a", "x-twice"}}, {{"plugin:a|x", 1}, {"plugin:a|y", 1}}},
      {{{"core:a", "allow-x"}, {"core:a", "allow-xy"}}, {{"plugin:a|x", 2}, {"plugin:a|y", 1}}},
      {{{"core", "default"}}, {{"plugin:a|x", 1}}},
      {{{"core", "default"}, {"core:a", "default"}}, {{"plugin:a|x", 2}}},
  };
  const ManifestTable table = fixture();
  for (const Case& c : cases) {
    auto expanded = expand_granted_permissions(table, c.granted, RUN);
    ASSERT_TRUE(expanded) << expanded.error().message;
    EXPECT_EQ(counts(expanded->allowed), c.allowed);
    EXPECT_TRUE(expanded->denied.empty());
    EXPECT_TRUE(expanded->global_scopes.empty());
  }
}

TEST(Expansion, DeniedCommandsAndScopeOnlyPermissions) {
  const ManifestTable table = fixture();
  const std::vector<PermissionRef> granted = {
      {"core:a", "deny-z"}, {"plug", "urls"}, {"plug", "nothing"}};
  auto expanded = expand_granted_permissions(table, granted, RUN);
  ASSERT_TRUE(expanded) << expanded.error().message;
  EXPECT_TRUE(expanded->allowed.empty());
  EXPECT_EQ(counts(expanded->denied), (std::map<std::string, std::size_t>{{"plugin:a|z", 1}}));
  ASSERT_EQ(expanded->global_scopes.size(), 1u);
  EXPECT_EQ(expanded->global_scopes.at("plug"), (PluginScope{.allow = {entry("url", "u:*")}}));

  // A permission that carries nothing still gives its plug-in a (empty) global scope.
  const std::vector<PermissionRef> nothing = {{"plug", "nothing"}};
  auto empty = expand_granted_permissions(table, nothing, RUN);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->global_scopes.at("plug"), PluginScope{});
}

TEST(Expansion, FailsOnWhatItCannotResolve) {
  const ManifestTable table = fixture();
  const std::vector<std::pair<PermissionRef, std::string>> cases = {
      {{"nowhere", "default"}, "no permission manifest nowhere"},
      {{"core:a", "allow-w"}, "no permission or set allow-w in manifest core:a"},
      {{"core:a", "loop"}, "permission sets nest too deep at core:a:loop"},
      {{"core:a", "scoped-x"},
       "permission scoped-x of a pairs commands with a scope; command scopes are not supported"},
  };
  for (const auto& [ref, message] : cases) {
    auto expanded = expand_granted_permissions(table, std::span(&ref, 1), RUN);
    ASSERT_FALSE(expanded) << message;
    EXPECT_EQ(expanded.error().message, message);
  }
}

}  // namespace
