#include "context/manifests.h"

#include "manifest_rules.h"

namespace context {

shell::acl::ManifestTable build_manifest_table() {
  shell::acl::ManifestTable table;
  manifests::add_core_manifests(table);
  manifests::add_plugin_manifests(table);
  manifests::add_fs_manifest(table);
  return table;
}

}  // namespace context
