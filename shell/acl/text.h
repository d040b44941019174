#pragma once

// Texts are built by concatenation: the standard library here has no std::format yet.

#include <initializer_list>
#include <string>
#include <string_view>

namespace shell::acl {

inline std::string concat(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string text;
  text.reserve(size);
  for (std::string_view part : parts) text.append(part);
  return text;
}

}  // namespace shell::acl
