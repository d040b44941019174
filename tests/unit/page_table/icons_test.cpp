#include "context/icons.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "source_writer.h"

namespace {

struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const noexcept { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

Pixbuf decode(std::span<const std::uint8_t> png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  const bool written = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  Pixbuf pixbuf;
  if (written && closed) {
    GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader);
    if (image != nullptr) pixbuf.reset(GDK_PIXBUF(g_object_ref(image)));
  }
  g_object_unref(loader);
  return pixbuf;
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

TEST(Icons, DefaultWindowIconIsTheSmallIconDecoded) {
  const context::IconPixels icon = context::default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);

  const Pixbuf expected = decode(icon_file("32x32.png"));
  ASSERT_TRUE(expected);
  ASSERT_EQ(gdk_pixbuf_get_n_channels(expected.get()), 4);
  const int stride = gdk_pixbuf_get_rowstride(expected.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(expected.get());
  for (int y = 0; y < 32; ++y) {
    const std::span<const std::uint8_t> row(pixels + y * stride, 32 * 4);
    ASSERT_TRUE(std::ranges::equal(icon.rgba.subspan(y * 32 * 4, 32 * 4), row)) << "row " << y;
  }
  // Rounded corners: the top-left pixel is clear, the middle is opaque.
  EXPECT_EQ(icon.rgba[3], 0);
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
}

TEST(Icons, WindowIconIsThe512RgbaPng) {
  const std::span<const std::uint8_t> png = context::window_icon_png();
  ASSERT_TRUE(std::ranges::equal(png, icon_file("icon.png")));
  ASSERT_GT(png.size(), 26u);
  EXPECT_EQ(be32(png, 16), 512u);  // IHDR width
  EXPECT_EQ(be32(png, 20), 512u);  // IHDR height
  EXPECT_EQ(png[24], 8);           // bits per channel
  EXPECT_EQ(png[25], 6);           // colour with alpha

  const Pixbuf image = decode(png);
  ASSERT_TRUE(image);
  EXPECT_EQ(gdk_pixbuf_get_width(image.get()), 512);
  EXPECT_EQ(gdk_pixbuf_get_height(image.get()), 512);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(image.get()));
}

}  // namespace
