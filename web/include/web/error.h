#pragma once

#include <string>

namespace web {

// What went wrong, as a short text that callers place into their own messages.
struct Error {
  std::string message;
};

}  // namespace web
