#pragma once

// The names under which the first instance of an application waits for second launches on the
// D-Bus session bus. Pure.

#include <string>
#include <string_view>

namespace shell {

inline constexpr std::string_view single_instance_interface = "org.SingleInstance.DBus";

// The identifier followed by ".SingleInstance".
std::string single_instance_bus_name(std::string_view identifier);

// The bus name with "." turned into "/" and "-" into "_", with a leading "/".
std::string single_instance_object_path(std::string_view bus_name);

}  // namespace shell
