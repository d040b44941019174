#pragma once

// The manifests' lists lie in static storage; these give them the owned forms that tests compare.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/acl/manifest.h"

inline std::vector<std::string> strings(shell::acl::Names names) {
  return {names.begin(), names.end()};
}

inline nlohmann::json scope_json(shell::acl::StoredScopeList entries) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& entry : entries) list.push_back(shell::acl::to_scope_value(entry));
  return list;
}
