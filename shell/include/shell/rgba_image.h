#pragma once

#include <cstdint>
#include <span>

namespace shell {

// Static 8-bit RGBA pixels, row after row from the top-left corner.
struct RgbaImage {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace shell
