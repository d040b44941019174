#pragma once

// The access tables of an application: its permission manifests and what they were resolved to.
//
// Built once before the shell starts and read-only afterwards; the shell guards them with a lock of
// its own while it decides a call.

#include "shell/acl/grants.h"
#include "shell/acl/manifest.h"

namespace shell::acl {

// Everything the access decision reads. Built before the shell starts; read-only afterwards.
struct AccessTables {
  ManifestTable manifests;
  AllowedCommandTable allowed;
  DeniedCommandTable denied;
  CommandScopeTable command_scopes;
  GlobalScopeTable global_scopes;
  // With a manifest of its own, the application's commands need grants from local pages too.
  bool has_app_manifest = false;
};

}  // namespace shell::acl
