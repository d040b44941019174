# The permission manifests, assembled while building by context/manifestgen and written out as
# constants. The generator's own sources are its inputs, so editing a manifest rebuilds the data.

file(GLOB _manifestgen_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/manifestgen/*.cpp)
add_executable(torvale_manifestgen ${_manifestgen_sources})
target_link_libraries(torvale_manifestgen PRIVATE torvale_codegen)

set(_manifests_source ${CMAKE_CURRENT_BINARY_DIR}/generated/manifests.cpp)
add_custom_command(
  OUTPUT ${_manifests_source}
  COMMAND torvale_manifestgen ${_manifests_source}
  DEPENDS torvale_manifestgen
  COMMENT "Writing the permission manifests"
  VERBATIM)

target_sources(torvale_context PRIVATE ${_manifests_source})
