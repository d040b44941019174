#include <algorithm>

#include "plugins/single_instance/single_instance.h"

namespace shell {

std::string single_instance_bus_name(std::string_view identifier) {
  return std::string(identifier) + ".SingleInstance";
}

std::string single_instance_object_path(std::string_view bus_name) {
  std::string path(bus_name);
  std::ranges::replace(path, '.', '/');
  std::ranges::replace(path, '-', '_');
  if (!path.starts_with('/')) path.insert(path.begin(), '/');
  return path;
}

}  // namespace shell
