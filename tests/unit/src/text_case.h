#pragma once

// One row of a table of cases: a text given and the text expected from it.

#include <ostream>
#include <string>

namespace torvale {

struct TextCase {
  std::string given;
  std::string expected;
};

inline std::ostream& operator<<(std::ostream& out, const TextCase& c) {
  return out << c.given;
}

}  // namespace torvale
