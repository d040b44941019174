#pragma once

// Encoded images (PNG and the other formats gdk-pixbuf knows, recognised by their first bytes)
// decoded to 8-bit RGBA.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "shell/error.h"

namespace shell {

struct DecodedImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

std::expected<DecodedImage, Error> decode_image_bytes(std::span<const std::uint8_t> bytes);

}  // namespace shell
