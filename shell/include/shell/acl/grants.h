#pragma once

// Grant tables: which commands may be called, from which pages and windows.
//
// The tables are built once before the shell starts and never change afterwards. Grants are
// immutable and shared by reference counting: a grant that many commands carry is one record, and
// any thread may read it.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/acl/manifest.h"
#include "web/error.h"
#include "web/url.h"
#include "web/url_pattern.h"
#include "web/wildcard.h"

namespace shell::acl {

using Error = web::Error;

// A URL pattern as written, with its compiled form. Copies of a web::UrlPattern share one
// immutable compiled state, so copying an OriginPattern never compiles again.
struct OriginPattern {
  std::string text;
  web::UrlPattern matcher;

  bool matches(const web::Url& url) const { return matcher.test(url); }
};

// Reads text as a URL pattern constructor string. A search or hash that is missing or empty, and a
// path that is missing, empty or "/", become "*": an origin pattern admits every page of its
// origin.
std::expected<OriginPattern, Error> compile_url_pattern(std::string_view text);

// A page served by the shell's local page scheme (or another scheme registered with the shell).
struct LocalPage {};
// A page whose address matches the pattern.
struct RemoteOrigin {
  OriginPattern pattern;
};
using GrantOrigin = std::variant<LocalPage, RemoteOrigin>;

struct CommandGrant {
  GrantOrigin origin;
  std::vector<web::WildcardPattern> window_patterns;
  std::vector<web::WildcardPattern> webview_patterns;
  std::optional<std::uint64_t> scope_ref;  // key into CommandScopeTable
};

using SharedGrant = std::shared_ptr<const CommandGrant>;
using GrantList = std::vector<SharedGrant>;
using AllowedCommandTable = OrderedTextMap<GrantList>;
using DeniedCommandTable = OrderedTextMap<GrantList>;

// A plug-in's global scope; command scopes have the same shape.
struct PluginScope {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;

  friend bool operator==(const PluginScope&, const PluginScope&) = default;
};
using CommandScope = PluginScope;
using CommandScopeTable = std::map<std::uint64_t, CommandScope>;
using GlobalScopeTable = OrderedTextMap<PluginScope>;

inline std::optional<GrantList> insert_command_grants(OrderedTextMap<GrantList>& table,
                                                      std::string key, GrantList grants) {
  return insert_or_replace(table, std::move(key), std::move(grants));
}

inline std::optional<PluginScope> insert_global_scope(GlobalScopeTable& table, std::string plugin,
                                                      PluginScope scope) {
  return insert_or_replace(table, std::move(plugin), std::move(scope));
}

}  // namespace shell::acl
