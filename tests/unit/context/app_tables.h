#pragma once

#include <gtest/gtest.h>

#include "context/access.h"

// The application's access tables, built once for all tests of the binary.
inline const shell::acl::AccessTables& app_tables() {
  static const shell::acl::AccessTables built = [] {
    auto result = context::build_access_tables();
    if (!result) ADD_FAILURE() << result.error().message;
    return result ? std::move(*result) : shell::acl::AccessTables{};
  }();
  return built;
}
