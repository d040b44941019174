# The permission manifests, assembled while building by torvale_manifestgen (tools/manifestgen/)
# and written out as constants. The program depends on its own sources, so editing a manifest
# rebuilds the data.

set(_manifests_source ${CMAKE_CURRENT_BINARY_DIR}/generated/manifests.cpp)
add_custom_command(
  OUTPUT ${_manifests_source}
  COMMAND torvale_manifestgen ${_manifests_source}
  DEPENDS torvale_manifestgen
  COMMENT "Writing the permission manifests"
  VERBATIM)

target_sources(torvale_context PRIVATE ${_manifests_source})
