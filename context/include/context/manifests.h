#pragma once

// The application's permission manifests: one per plug-in and per core command group of the
// shell, and "core", which gathers the groups' default sets. They are laid out as constants when
// the program is built; the table only refers to them, so making one costs nothing.

#include "shell/acl/manifest.h"

namespace context {

shell::acl::ManifestTable build_manifest_table();

}  // namespace context
