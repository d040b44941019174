#pragma once

// Turning granted permissions into grant tables.

#include <expected>
#include <span>
#include <string_view>

#include "shell/acl/grants.h"
#include "shell/acl/manifest.h"

namespace shell::acl {

// A granted permission: in manifest, "default", a permission set or a permission.
struct PermissionRef {
  std::string_view manifest;
  std::string_view name;
};

struct ExpandedGrants {
  AllowedCommandTable allowed;
  DeniedCommandTable denied;
  GlobalScopeTable global_scopes;
};

// Each reference adds the grants of `run` (shared, not copied) to the key
// "plugin:<group>|<command>" of every distinct command that the permissions it stands for allow (or
// deny); <group> is the manifest key after its last ':'. A permission with no commands adds its
// scope lists to its plug-in's global scope. Fails on a reference that names nothing, on nesting
// that does not end, and on a permission that pairs commands with a scope, which would need command
// scopes.
std::expected<ExpandedGrants, Error> expand_granted_permissions(
    const ManifestTable& manifests, std::span<const PermissionRef> granted,
    std::span<const SharedGrant> run);

}  // namespace shell::acl
