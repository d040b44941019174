#pragma once

// The application's icons, compiled into the program from icons/ at build time. Both live in
// static storage for the whole run and may be read from any thread.

#include <cstdint>
#include <span>

namespace context {

// 8-bit RGBA pixels (red, green, blue, alpha), row after row from the top-left corner, no
// header.
struct IconPixels {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width;
  std::uint32_t height;
};

// The window icon at 32 x 32, for a window created without an icon of its own.
IconPixels default_window_icon() noexcept;

// The main window's icon, icons/icon.png (512 x 512), at the sizes a desktop shows for a window,
// 16 to 128 pixels, smallest first: decoded and scaled down when the program was built, so that
// a start has nothing to decode and the window nothing to scale.
std::span<const IconPixels> window_icons() noexcept;

}  // namespace context
