#include "web/percent.h"

#include "url_internal.h"

namespace web {

std::string percent_decode(std::string_view input) { return url_detail::percent_decode(input); }

}  // namespace web
