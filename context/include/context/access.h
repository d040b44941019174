#pragma once

// The application's access tables: its permission manifests, what it grants its window and from
// which pages.

#include <array>
#include <expected>
#include <string_view>

#include "shell/acl/access_tables.h"
#include "shell/acl/expansion.h"
#include "shell/acl/manifest.h"
#include "web/error.h"

namespace context {

// What the application grants the pages of its window "main".
inline constexpr std::array GRANTED_PERMISSIONS{
    shell::acl::PermissionRef{"core", "default"},
    shell::acl::PermissionRef{"core:event", "allow-listen"},
    shell::acl::PermissionRef{"core:event", "allow-emit"},
    shell::acl::PermissionRef{"core:window", "allow-close"},
    shell::acl::PermissionRef{"core:window", "allow-maximize"},
    shell::acl::PermissionRef{"core:window", "allow-minimize"},
    shell::acl::PermissionRef{"core:window", "allow-set-title"},
    shell::acl::PermissionRef{"core:window", "allow-start-dragging"},
    shell::acl::PermissionRef{"core:webview", "allow-set-webview-zoom"},
    shell::acl::PermissionRef{"clipboard-manager", "allow-read-text"},
    shell::acl::PermissionRef{"clipboard-manager", "allow-write-text"},
    shell::acl::PermissionRef{"dialog", "default"},
    shell::acl::PermissionRef{"dialog", "allow-save"},
    shell::acl::PermissionRef{"dialog", "allow-message"},
    shell::acl::PermissionRef{"fs", "default"},
    shell::acl::PermissionRef{"fs", "allow-write-file"},
    shell::acl::PermissionRef{"fs", "allow-write-text-file"},
    shell::acl::PermissionRef{"opener", "default"},
    shell::acl::PermissionRef{"window-state", "default"},
};

// The remote pages that get the grants, in the order every grant list holds them: the default
// site, https on any subdomain of the maker's domain, and localhost over http and https.
extern const std::array<std::string_view, 4> REMOTE_ORIGIN_PATTERNS;

// All access tables, ready for the shell. Fails only if a built-in pattern does not compile.
std::expected<shell::acl::AccessTables, web::Error> build_access_tables();

}  // namespace context
