// torvale_icongen OUTPUT DEFAULT_ICON_PNG WINDOW_ICON_PNG
//
// Writes the C++ source behind context/icons.h: both window icons decoded to RGBA pixels, the
// default one at 32 x 32 and the main window's, a 512 x 512 file, scaled down to each size that a
// desktop shows for a window. Decoding and scaling here rather than at start takes the PNG
// decoder off the program's way to its first window, and keeps the picture of 512 x 512 out of
// the window: GTK would convert it to an X pixmap at the first map, which costs more than
// everything else the map does. An icon of the wrong size or kind stops the build rather than
// the program's first start.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "source_writer.h"

namespace {

constexpr std::uint32_t default_icon_size = 32;
constexpr std::uint32_t window_icon_size = 512;
// From a task bar's 16 pixels to the 128 of a window switcher; smallest first, the order in
// which GTK hands them on.
constexpr std::array<std::uint32_t, 6> window_icon_sizes = {16, 24, 32, 48, 64, 128};

struct PixbufUnref {
  // The build tools link no part of the shell, so they hold their few GLib values themselves.
  void operator()(GdkPixbuf* pixbuf) const noexcept {
    g_object_unref(pixbuf);  // NOLINT(cppcoreguidelines-no-malloc)
  }
};

// An RGBA picture's pixels without the padding that its rows may have.
std::vector<std::uint8_t> rows_of(const GdkPixbuf* p) {
  const auto width = static_cast<std::size_t>(gdk_pixbuf_get_width(p));
  const int height = gdk_pixbuf_get_height(p);
  const int stride = gdk_pixbuf_get_rowstride(p);
  const guint8* pixels = gdk_pixbuf_read_pixels(p);
  std::vector<std::uint8_t> rgba;
  rgba.reserve(width * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    rgba.insert(rgba.end(), row, row + width * 4);
  }
  return rgba;
}

using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

// The pixels as gdk-pixbuf's PNG loader gives them (not premultiplied), which is what the
// window would have had from decoding the same file at start.
std::expected<Pixbuf, std::string> load_icon(const char* file, std::uint32_t size) {
  GError* error = nullptr;
  Pixbuf pixbuf(gdk_pixbuf_new_from_file(file, &error));
  if (!pixbuf) {
    std::string message = std::string(file) + ": " + error->message;
    g_error_free(error);  // NOLINT(cppcoreguidelines-no-malloc)
    return std::unexpected(message);
  }
  const GdkPixbuf* p = pixbuf.get();
  const int side = static_cast<int>(size);
  if (gdk_pixbuf_get_width(p) != side || gdk_pixbuf_get_height(p) != side ||
      gdk_pixbuf_get_n_channels(p) != 4 || !gdk_pixbuf_get_has_alpha(p) ||
      gdk_pixbuf_get_bits_per_sample(p) != 8) {
    return std::unexpected(std::string(file) + " is not a " + std::to_string(size) + " x " +
                           std::to_string(size) + " RGBA image");
  }
  return pixbuf;
}

// The window icon's picture at each of its sizes.
std::expected<std::vector<std::vector<std::uint8_t>>, std::string> scaled_icons(
    const GdkPixbuf* icon) {
  std::vector<std::vector<std::uint8_t>> icons;
  for (const std::uint32_t size : window_icon_sizes) {
    const int side = static_cast<int>(size);
    const Pixbuf scaled(gdk_pixbuf_scale_simple(icon, side, side, GDK_INTERP_HYPER));
    if (!scaled) return std::unexpected("cannot scale the window icon to " + std::to_string(size));
    icons.push_back(rows_of(scaled.get()));
  }
  return icons;
}

std::uint32_t read_be32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

// The window icon is to be an 8-bit RGBA PNG (colour type 6), not merely something that decodes
// to RGBA; its header chunk tells.
std::expected<void, std::string> check_window_icon_file(const char* file) {
  const auto png = tools::read_file(file);
  if (!png) return std::unexpected(png.error());
  constexpr std::array<std::uint8_t, 16> start = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                                  0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  const bool ok = png->size() > 26 && std::memcmp(png->data(), start.data(), start.size()) == 0 &&
                  read_be32(*png, 16) == window_icon_size &&
                  read_be32(*png, 20) == window_icon_size && (*png)[24] == 8 && (*png)[25] == 6;
  if (!ok) return std::unexpected(std::string(file) + " is not a 512 x 512 8-bit RGBA PNG");
  return {};
}

// A megabyte as a brace list of numbers takes the compiler many seconds and much memory; as a
// string literal, split over lines, it takes a fraction of that.
std::string char_array(std::string_view name, std::span<const std::uint8_t> bytes) {
  constexpr std::size_t line = 64;
  std::string out = "alignas(16) constexpr char ";
  out.append(name).append("[] =");
  for (std::size_t at = 0; at < bytes.size(); at += line) {
    const auto piece = bytes.subspan(at, std::min(line, bytes.size() - at));
    out.append("\n    ").append(tools::string_literal(
        std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size())));
  }
  out.append(";\n");
  return out;
}

// The literal's closing NUL is counted by sizeof but is not a pixel.
std::string pixels_of(std::string_view array, std::uint32_t size) {
  const std::string side = std::to_string(size);
  const std::string bytes = "std::size_t{" + side + "} * " + side + " * 4";
  const std::string name(array);
  return "{std::span(reinterpret_cast<const std::uint8_t*>(" + name + "), " + bytes + "), " + side +
         ", " + side + "}";
}

std::string size_check(std::string_view array, std::uint32_t size) {
  const std::string side = std::to_string(size);
  return "static_assert(sizeof(" + std::string(array) + ") == std::size_t{" + side + "} * " + side +
         " * 4 + 1);\n";
}

std::string icons_source(std::span<const std::uint8_t> default_rgba,
                         std::span<const std::vector<std::uint8_t>> window_rgba) {
  std::string arrays = char_array("default_icon_rgba", default_rgba) + "\n";
  std::string checks = size_check("default_icon_rgba", default_icon_size);
  // Not constexpr, for the casts from the literals' characters, but made when the program is
  // loaded all the same: the entries are addresses and numbers.
  std::string table = "const IconPixels window_icon_table[] = {\n";
  for (std::size_t i = 0; i < window_icon_sizes.size(); ++i) {
    const std::string name = "window_icon_" + std::to_string(window_icon_sizes[i]) + "_rgba";
    arrays += char_array(name, window_rgba[i]) + "\n";
    checks += size_check(name, window_icon_sizes[i]);
    table += "    " + pixels_of(name, window_icon_sizes[i]) + ",\n";
  }
  table += "};\n";
  return "// Generated by torvale_icongen from icons/. Do not edit.\n\n"
         "#include \"context/icons.h\"\n\n"
         "#include <cstddef>\n\n"
         "namespace context {\n"
         "namespace {\n\n" +
         arrays + checks + "\n" + table + "\n}  // namespace\n\n" +
         "IconPixels default_window_icon() noexcept {\n  return " +
         pixels_of("default_icon_rgba", default_icon_size) + ";\n}\n\n" +
         "std::span<const IconPixels> window_icons() noexcept { return window_icon_table; }\n\n" +
         "}  // namespace context\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s OUTPUT DEFAULT_ICON_PNG WINDOW_ICON_PNG\n", argv[0]);
    return 2;
  }
  const auto written = [&]() -> std::expected<void, std::string> {
    const auto default_icon = load_icon(argv[2], default_icon_size);
    if (!default_icon) return std::unexpected(default_icon.error());
    if (auto checked = check_window_icon_file(argv[3]); !checked) return checked;
    const auto window_icon = load_icon(argv[3], window_icon_size);
    if (!window_icon) return std::unexpected(window_icon.error());
    const auto window_rgba = scaled_icons(window_icon->get());
    if (!window_rgba) return std::unexpected(window_rgba.error());
    return tools::write_file(argv[1], icons_source(rows_of(default_icon->get()), *window_rgba));
  }();
  if (!written) {
    std::fprintf(stderr, "torvale_icongen: %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
