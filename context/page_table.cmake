# The embedded page table and the icon data, generated while building from splash/ and icons/.
# Every input is a dependency of its command, so editing the page or an icon rebuilds them.

file(GLOB_RECURSE _splash_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/splash/*)
set(_pages_source ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_pages.cpp)
add_custom_command(
  OUTPUT ${_pages_source}
  COMMAND torvale_pagegen ${_pages_source} ${PROJECT_SOURCE_DIR}/splash ${_splash_files}
  DEPENDS torvale_pagegen ${_splash_files}
  COMMENT "Compressing the embedded pages"
  VERBATIM)

set(_default_icon ${PROJECT_SOURCE_DIR}/icons/32x32.png)
set(_window_icon ${PROJECT_SOURCE_DIR}/icons/icon.png)
set(_icons_source ${CMAKE_CURRENT_BINARY_DIR}/generated/icons.cpp)
add_custom_command(
  OUTPUT ${_icons_source}
  COMMAND torvale_icongen ${_icons_source} ${_default_icon} ${_window_icon}
  DEPENDS torvale_icongen ${_default_icon} ${_window_icon}
  COMMENT "Embedding the window icons"
  VERBATIM)

target_sources(torvale_context PRIVATE ${_pages_source} ${_icons_source})
target_link_libraries(torvale_context PRIVATE PkgConfig::BROTLIDEC)
