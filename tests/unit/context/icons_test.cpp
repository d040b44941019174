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

// The pixels of an icon are those of `expected`, row for row, and the picture is the badge:
// rounded corners clear, the middle opaque.
void expect_pixels(const context::IconPixels& icon, const GdkPixbuf* expected) {
  ASSERT_EQ(gdk_pixbuf_get_width(expected), static_cast<int>(icon.width));
  ASSERT_EQ(gdk_pixbuf_get_height(expected), static_cast<int>(icon.height));
  ASSERT_EQ(gdk_pixbuf_get_n_channels(expected), 4);
  ASSERT_EQ(icon.width, icon.height);
  ASSERT_EQ(icon.rgba.size(), std::size_t{icon.width} * icon.height * 4);
  const std::size_t row_bytes = std::size_t{icon.width} * 4;
  const int stride = gdk_pixbuf_get_rowstride(expected);
  const guint8* pixels = gdk_pixbuf_read_pixels(expected);
  for (std::uint32_t y = 0; y < icon.height; ++y) {
    const std::span<const std::uint8_t> row(pixels + std::size_t{y} * stride, row_bytes);
    ASSERT_TRUE(std::ranges::equal(icon.rgba.subspan(y * row_bytes, row_bytes), row))
        << "row " << y;
  }
  EXPECT_EQ(icon.rgba[3], 0);
  EXPECT_EQ(icon.rgba[((icon.height / 2) * icon.width + icon.width / 2) * 4 + 3], 255);
}

// Decoded while the program is built, the default icon is what decoding its file gives, pixel
// for pixel.
TEST(Icons, DefaultIconIsItsFileDecoded) {
  const context::IconPixels icon = context::default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  const Pixbuf expected = decode(icon_file("32x32.png"));
  ASSERT_TRUE(expected);
  expect_pixels(icon, expected.get());
}

// The main window gets icon.png at the sizes a desktop shows for a window, each scaled from the
// file as gdk-pixbuf scales it, and nothing larger: GTK would turn a larger picture into an X
// pixmap at the window's first map.
TEST(Icons, WindowIconsAreTheFileAtEachWindowSize) {
  const Pixbuf file = decode(icon_file("icon.png"));
  ASSERT_TRUE(file);
  std::vector<std::uint32_t> sizes;
  for (const context::IconPixels& icon : context::window_icons()) {
    sizes.push_back(icon.width);
    SCOPED_TRACE(icon.width);
    const int side = static_cast<int>(icon.width);
    const Pixbuf expected =
        Pixbuf::adopt(gdk_pixbuf_scale_simple(file.get(), side, side, GDK_INTERP_HYPER));
    ASSERT_TRUE(expected);
    expect_pixels(icon, expected.get());
  }
  EXPECT_EQ(sizes, (std::vector<std::uint32_t>{16, 24, 32, 48, 64, 128}));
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
