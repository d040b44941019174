#include "base/display_text.h"

namespace shell {

std::string_view clip_display_text(std::string_view text, std::size_t limit) noexcept {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  // Continuation bytes (10xxxxxx) belong to the character before them.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string display_text(std::string_view text) {
  return std::string(clip_display_text(text));
}

}  // namespace shell
