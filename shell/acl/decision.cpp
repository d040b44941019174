#include "acl/decision.h"

#include <algorithm>

#include "text.h"

namespace shell::acl {

namespace {

constexpr std::string_view PLUGIN_PREFIX = "plugin:";

// The key is a secret of the run; comparing it in constant time keeps a page from learning it a
// byte at a time.
bool same_key(std::string_view sent, std::string_view run_key) {
  if (sent.size() != run_key.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < sent.size(); ++i)
    difference |= static_cast<unsigned char>(sent[i] ^ run_key[i]);
  return difference == 0;
}

bool any_matches(const std::vector<web::WildcardPattern>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [&](const auto& p) { return p.matches(label); });
}

bool origin_fits(const GrantOrigin& granted, const CallOrigin& call) {
  if (std::holds_alternative<LocalPage>(granted)) return std::holds_alternative<LocalCall>(call);
  const auto* remote = std::get_if<RemoteCall>(&call);
  return remote && std::get<RemoteOrigin>(granted).pattern.matches(remote->url);
}

bool applies(const CommandGrant& grant, const AccessCall& call) {
  bool label_fits = any_matches(grant.webview_patterns, call.webview_label) ||
                    any_matches(grant.window_patterns, call.window_label);
  return label_fits && origin_fits(grant.origin, call.origin);
}

AppliedGrants applying_grants(const OrderedTextMap<GrantList>& table, const AccessCall& call) {
  AppliedGrants grants;
  auto it = table.find(call.command);
  if (it == table.end()) return grants;
  for (const SharedGrant& grant : it->second)
    if (applies(*grant, call)) grants.push_back(grant.get());
  return grants;
}

}  // namespace

CallOrigin classify_origin(web::Url page, const OriginRules& rules) {
  std::string_view scheme = page.scheme();
  bool local = (scheme == rules.local_scheme && page.host_text() == "localhost") ||
               std::ranges::find(rules.custom_schemes, scheme) != rules.custom_schemes.end();
  if (local) return LocalCall{};
  return RemoteCall{std::move(page)};
}

Decision decide_access(const AccessTables& tables, const CommandTargets& targets,
                       std::string_view run_key, const AccessCall& call) {
  if (!same_key(call.invoke_key, run_key)) return Dropped{};
  if (!applying_grants(tables.denied, call).empty())
    return Rejected{not_allowed_text(call.command)};

  AppliedGrants grants = applying_grants(tables.allowed, call);
  const bool is_plugin = call.command.starts_with(PLUGIN_PREFIX);
  const bool local = std::holds_alternative<LocalCall>(call.origin);
  // Without a manifest of its own the application vouches for its commands on its local pages.
  const bool exempt =
      (!is_plugin && local && !tables.has_app_manifest) ||
      (!targets.channel_fetch_command.empty() && call.command == targets.channel_fetch_command);
  if (grants.empty() && !exempt) return Rejected{not_allowed_text(call.command)};

  if (!is_plugin) {
    if (!targets.has_app_dispatcher) return Rejected{command_not_found_text(call.command)};
    return ToApplication{std::move(grants)};
  }
  std::string_view rest = call.command.substr(PLUGIN_PREFIX.size());
  std::size_t bar = rest.find('|');
  std::string_view plugin = rest.substr(0, bar);
  std::string_view command;
  if (bar != std::string_view::npos) {
    command = rest.substr(bar + 1);
    command = command.substr(0, command.find('|'));  // further pieces are ignored
  }
  if (!targets.plugins.contains(plugin)) return Rejected{plugin_not_found_text(plugin)};
  return ToPlugin{std::string(plugin), std::string(command), std::move(grants)};
}

std::string not_allowed_text(std::string_view command) {
  return concat({"Command ", command, " not allowed by ACL"});
}

std::string plugin_not_found_text(std::string_view plugin) {
  return concat({"plugin ", plugin, " not found"});
}

std::string command_not_found_text(std::string_view command) {
  return concat({"Command ", command, " not found"});
}

}  // namespace shell::acl
