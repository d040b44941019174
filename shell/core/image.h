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

// 4 megapixels (2048 x 2048): the largest image a page may have decoded. A few hundred kilobytes
// of compressed data can describe a gigapixel image; its pixels then travel to the page as a
// JSON list of numbers.
inline constexpr std::uint64_t max_image_pixels = std::uint64_t{1} << 22;

// An image of more than max_pixels pixels is refused as soon as its header has been read.
std::expected<DecodedImage, Error> decode_image_bytes(std::span<const std::uint8_t> bytes,
                                                      std::uint64_t max_pixels = UINT64_MAX);

}  // namespace shell
