#include "shell/acl/expansion.h"

#include <algorithm>
#include <iterator>

#include "text.h"

namespace shell::acl {

namespace {

// Sets that name sets deeper than this are taken for a cycle.
constexpr int MAX_NESTING = 16;

struct Resolved {
  const Permission* permission;
  std::string_view group;  // the manifest key after its last ':'
};

std::string_view group_of(std::string_view manifest_key) {
  auto colon = manifest_key.rfind(':');
  return colon == std::string_view::npos ? manifest_key : manifest_key.substr(colon + 1);
}

class Resolver {
 public:
  explicit Resolver(const ManifestTable& manifests) : manifests_(manifests) {}

  // The permissions that one reference stands for, each once, in the order first reached.
  std::expected<std::vector<Resolved>, Error> resolve(const PermissionRef& ref) {
    found_.clear();
    if (auto ok = visit(ref.manifest, ref.name, 0); !ok) return std::unexpected(ok.error());
    return std::move(found_);
  }

 private:
  std::expected<void, Error> visit(std::string_view manifest_key, std::string_view name,
                                   int depth) {
    if (depth > MAX_NESTING)
      return std::unexpected(
          Error{concat({"permission sets nest too deep at ", manifest_key, ":", name})});
    const PermissionManifest* manifest = find_manifest(manifests_, manifest_key);
    if (!manifest) return std::unexpected(Error{concat({"no permission manifest ", manifest_key})});
    if (name == "default" && manifest->default_set)
      return visit_members(manifest_key, *manifest->default_set, depth);
    if (const Permission* permission = find_permission(*manifest, name)) {
      bool seen = std::ranges::any_of(
          found_, [&](const Resolved& r) { return r.permission == permission; });
      if (!seen) found_.push_back({permission, group_of(manifest_key)});
      return {};
    }
    if (const PermissionSet* set = find_permission_set(*manifest, name))
      return visit_members(manifest_key, *set, depth);
    return std::unexpected(
        Error{concat({"no permission or set ", name, " in manifest ", manifest_key})});
  }

  std::expected<void, Error> visit_members(std::string_view manifest_key, const PermissionSet& set,
                                           int depth) {
    for (std::string_view member : set.permissions) {
      // "other-manifest:name" reaches into another manifest; a bare name stays in this one.
      auto colon = member.rfind(':');
      auto ok = colon == std::string_view::npos
                    ? visit(manifest_key, member, depth + 1)
                    : visit(member.substr(0, colon), member.substr(colon + 1), depth + 1);
      if (!ok) return ok;
    }
    return {};
  }

  const ManifestTable& manifests_;
  std::vector<Resolved> found_;
};

std::string command_key(std::string_view group, std::string_view command) {
  return concat({"plugin:", group, "|", command});
}

void append_scope(PluginScope& scope, const std::optional<StoredScopeList>& allow,
                  const std::optional<StoredScopeList>& deny) {
  if (allow) std::ranges::transform(*allow, std::back_inserter(scope.allow), to_scope_value);
  if (deny) std::ranges::transform(*deny, std::back_inserter(scope.deny), to_scope_value);
}

// Each distinct key gets the run once, however many of the permissions name its command.
void add_runs(OrderedTextMap<GrantList>& table, std::vector<std::string>& keys,
              std::span<const SharedGrant> run) {
  std::ranges::sort(keys);
  auto [last, end] = std::ranges::unique(keys);
  keys.erase(last, end);
  for (std::string& key : keys) {
    auto it = table.find(key);
    if (it == table.end()) it = table.try_emplace(std::move(key)).first;
    it->second.insert(it->second.end(), run.begin(), run.end());
  }
}

}  // namespace

std::expected<ExpandedGrants, Error> expand_granted_permissions(
    const ManifestTable& manifests, std::span<const PermissionRef> granted,
    std::span<const SharedGrant> run) {
  ExpandedGrants out;
  Resolver resolver(manifests);
  for (const PermissionRef& ref : granted) {
    auto resolved = resolver.resolve(ref);
    if (!resolved) return std::unexpected(resolved.error());

    std::vector<std::string> allowed;
    std::vector<std::string> denied;
    for (const auto& [permission, group] : *resolved) {
      const Permission& p = *permission;
      bool has_commands = !p.allowed_commands.empty() || !p.denied_commands.empty();
      if (!has_commands) {
        append_scope(out.global_scopes[std::string(group)], p.scope_allow, p.scope_deny);
        continue;
      }
      if (p.scope_allow || p.scope_deny)
        return std::unexpected(
            Error{concat({"permission ", p.identifier, " of ", group,
                          " pairs commands with a scope; command scopes are not supported"})});
      for (std::string_view command : p.allowed_commands)
        allowed.push_back(command_key(group, command));
      for (std::string_view command : p.denied_commands)
        denied.push_back(command_key(group, command));
    }
    add_runs(out.allowed, allowed, run);
    add_runs(out.denied, denied, run);
  }
  return out;
}

}  // namespace shell::acl
