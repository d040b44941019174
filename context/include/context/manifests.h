#pragma once

// The application's permission manifests: one per plug-in and per core command group of the
// shell, and "core", which gathers the groups' default sets.

#include "shell/acl/manifest.h"

namespace context {

shell::acl::ManifestTable build_manifest_table();

}  // namespace context
