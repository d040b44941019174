#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <string>

#include "app/gobject.h"
#include "core/image.h"

namespace shell {

namespace {

struct SizeCheck {
  std::uint64_t max_pixels;
  bool too_large = false;
  int width = 0;
  int height = 0;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, SizeCheck* check) {
  if (check->too_large) return;  // the loader's own second word, after the size below
  check->width = width;
  check->height = height;
  check->too_large = std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0)) >
                     check->max_pixels;
  // A size of 0 asks the format's loader to stop before it allocates the pixels.
  if (check->too_large) gdk_pixbuf_loader_set_size(loader, 0, 0);
}

}  // namespace

std::expected<DecodedImage, Error> decode_image_bytes(std::span<const std::uint8_t> bytes,
                                                      std::uint64_t max_pixels) {
  auto loader = GPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  SizeCheck check{max_pixels};
  connect(loader.get(), "size-prepared", [&check](GdkPixbufLoader* l, int width, int height) {
    on_size_prepared(l, width, height, &check);
  });
  // Fed in pieces, so that nothing more is fed once the header has shown the image too large.
  constexpr std::size_t piece = 64 * 1024;
  GError* raw = nullptr;
  bool written = true;
  for (std::size_t at = 0; written && at < bytes.size() && !check.too_large; at += piece) {
    written = gdk_pixbuf_loader_write(loader.get(), bytes.data() + at,
                                      std::min(piece, bytes.size() - at), &raw);
  }
  if (check.too_large) {
    GErrorPtr ignored(raw);
    GError* closing = nullptr;
    gdk_pixbuf_loader_close(loader.get(), &closing);
    GErrorPtr also_ignored(closing);
    return std::unexpected(Error{"the image is too large: " + std::to_string(check.width) + " x " +
                                 std::to_string(check.height) + " pixels, at most " +
                                 std::to_string(max_pixels)});
  }
  if (!written || !gdk_pixbuf_loader_close(loader.get(), &raw)) {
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
