#include "shell/acl/expansion.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace shell::acl;

ScopeValue entry(const char* key, const char* value) {
  return ScopeValue::object({{key, value}});
}

constexpr std::string_view X[] = {"x"};
constexpr std::string_view Y[] = {"y"};
constexpr std::string_view XY[] = {"x", "y"};
constexpr std::string_view Z[] = {"z"};
constexpr StoredScopeEntry PQ[] = {{"p", "q"}};
constexpr StoredScopeEntry URLS[] = {{"url", "u:*"}};

// Entries in key order, as a manifest table stores them.
constexpr StaticTextMap<Permission>::value_type A_PERMISSIONS[] = {
    {"allow-x", {.identifier = "allow-x", .allowed_commands = X}},
    {"allow-xy", {.identifier = "allow-xy", .allowed_commands = XY}},
    {"allow-y", {.identifier = "allow-y", .allowed_commands = Y}},
    {"deny-z", {.identifier = "deny-z", .denied_commands = Z}},
    {"scoped-x", {.identifier = "scoped-x", .allowed_commands = X, .scope_allow = PQ}},
};
constexpr std::string_view LOOP[] = {"loop"};
constexpr std::string_view X_TWICE[] = {"allow-x", "allow-xy"};
constexpr StaticTextMap<PermissionSet>::value_type A_SETS[] = {
    {"loop", {.identifier = "loop", .permissions = LOOP}},
    {"x-twice", {.identifier = "x-twice", .permissions = X_TWICE}},
};
constexpr StaticTextMap<Permission>::value_type PLUG_PERMISSIONS[] = {
    {"nothing", {.identifier = "nothing"}},
    {"urls", {.identifier = "urls", .scope_allow = URLS}},
};
constexpr std::string_view CORE_DEFAULT[] = {"core:a:default"};
constexpr std::string_view A_DEFAULT[] = {"allow-x"};

// "core" reaches into "core:a" through its default set, as the real "core" manifest does.
constexpr StaticTextMap<PermissionManifest>::value_type MANIFESTS[] = {
    {"core", {.default_set = PermissionSet{.identifier = "default", .permissions = CORE_DEFAULT}}},
    {"core:a",
     {.default_set = PermissionSet{.identifier = "default", .permissions = A_DEFAULT},
      .permissions = StaticTextMap<Permission>(A_PERMISSIONS),
      .permission_sets = StaticTextMap<PermissionSet>(A_SETS)}},
    {"plug", {.permissions = StaticTextMap<Permission>(PLUG_PERMISSIONS)}},
};

ManifestTable fixture() {
  return ManifestTable(MANIFESTS);
}

// One grant per run is enough to count runs.
const GrantList RUN{std::make_shared<const CommandGrant>()};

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
