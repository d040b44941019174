#include "context/icons.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <vector>

#include "app/gobject.h"
#include "source_writer.h"

namespace {

using Pixbuf = shell::GPtr<GdkPixbuf>;

Pixbuf decode(std::span<const std::uint8_t> png) {
  const auto loader =
      shell::GPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!written || !closed) return {};
  // The image belongs to the loader, which goes first: the caller gets a reference of its own.
  return Pixbuf::ref(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

std::vector<std::uint8_t> icon_file(const char* name) {
  auto bytes = tools::read_file(std::string(TORVALE_ICONS_DIR) + "/" + name);
  EXPECT_TRUE(bytes.has_value()) << bytes.error();
  return bytes.value_or(std::vector<std::uint8_t>{});
}

std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

// Both icons are decoded while the program is built; what the windows get must be what
// decoding the files gives, pixel for pixel.
struct IconCase {
  const char* file;
  context::IconPixels (*pixels)() noexcept;
  std::uint32_t size;
};

constexpr IconCase icon_cases[] = {
    {"32x32.png", context::default_window_icon, 32},
    {"icon.png", context::window_icon, 512},
};

TEST(Icons, EachIconIsItsFileDecoded) {
  for (const IconCase& c : icon_cases) {
    SCOPED_TRACE(c.file);
    const context::IconPixels icon = c.pixels();
    EXPECT_EQ(icon.width, c.size);
    EXPECT_EQ(icon.height, c.size);
    ASSERT_EQ(icon.rgba.size(), std::size_t{c.size} * c.size * 4);

    const Pixbuf expected = decode(icon_file(c.file));
    ASSERT_TRUE(expected);
    ASSERT_EQ(gdk_pixbuf_get_width(expected.get()), static_cast<int>(c.size));
    ASSERT_EQ(gdk_pixbuf_get_height(expected.get()), static_cast<int>(c.size));
    ASSERT_EQ(gdk_pixbuf_get_n_channels(expected.get()), 4);
    const std::size_t row_bytes = std::size_t{c.size} * 4;
    const int stride = gdk_pixbuf_get_rowstride(expected.get());
    const guint8* pixels = gdk_pixbuf_read_pixels(expected.get());
    for (std::uint32_t y = 0; y < c.size; ++y) {
      const std::span<const std::uint8_t> row(pixels + std::size_t{y} * stride, row_bytes);
      ASSERT_TRUE(std::ranges::equal(icon.rgba.subspan(y * row_bytes, row_bytes), row))
          << "row " << y;
    }
    // Rounded corners: the top-left pixel is clear, the middle is opaque.
    EXPECT_EQ(icon.rgba[3], 0);
    EXPECT_EQ(icon.rgba[((c.size / 2) * c.size + c.size / 2) * 4 + 3], 255);
  }
}

// The window icon's file is what the icon is described as: an 8-bit RGBA PNG, colour type 6.
TEST(Icons, WindowIconFileIsA512RgbaPng) {
  const std::vector<std::uint8_t> png = icon_file("icon.png");
  ASSERT_GT(png.size(), 26u);
  EXPECT_EQ(be32(png, 16), 512u);  // IHDR width
  EXPECT_EQ(be32(png, 20), 512u);  // IHDR height
  EXPECT_EQ(png[24], 8);           // bits per channel
  EXPECT_EQ(png[25], 6);           // colour with alpha
}

}  // namespace
