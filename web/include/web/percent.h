#pragma once

#include <string>
#include <string_view>

namespace web {

// Percent-decoding as the URL Standard defines it: "%" and two hex digits become that byte; any
// other "%" stays as it is.
std::string percent_decode(std::string_view input);

}  // namespace web
