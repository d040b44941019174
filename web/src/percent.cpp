#include "web/percent.h"
#include "web/utf8.h"

#include "url_internal.h"

namespace web {

std::string percent_decode(std::string_view input) { return url_detail::percent_decode(input); }

std::string to_valid_utf8(std::string_view bytes) {
  auto repaired = url_detail::repair_utf8(bytes);
  return repaired ? std::move(*repaired) : std::string(bytes);
}

}  // namespace web
