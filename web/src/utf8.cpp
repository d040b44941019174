#include <unicode/utf8.h>

#include <cstdint>

#include "web/utf8.h"

namespace web {

bool is_valid_utf8(std::string_view bytes) noexcept {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  const auto length = static_cast<std::int32_t>(bytes.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes.data(), i, length, c);  // negative for ill-formed sequences
    if (c < 0) return false;
  }
  return true;
}

}  // namespace web
