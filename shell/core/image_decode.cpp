#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

#include "shell/gobject.h"
#include "shell/image.h"

namespace shell {

std::expected<DecodedImage, Error> decode_image_bytes(std::span<const std::uint8_t> bytes) {
  auto loader = GPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  GError* raw = nullptr;
  if (!gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &raw) ||
      !gdk_pixbuf_loader_close(loader.get(), &raw)) {
    GErrorPtr error(raw);
    if (!raw) gdk_pixbuf_loader_close(loader.get(), nullptr);
    return std::unexpected(Error{error ? error->message : "unrecognised image data"});
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!pixbuf) return std::unexpected(Error{"unrecognised image data"});
  auto rgba = GPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
  if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba.get()) != 8) {
    return std::unexpected(Error{"unsupported image format"});
  }
  DecodedImage image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba.get()));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba.get()));
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
  image.rgba.resize(std::size_t{image.width} * image.height * 4);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::copy_n(pixels + std::size_t(y) * stride, std::size_t{image.width} * 4,
                image.rgba.data() + std::size_t{y} * image.width * 4);
  }
  return image;
}

}  // namespace shell
