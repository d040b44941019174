#include "source_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tools {

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot open " + path.string() + ": " + std::strerror(errno));
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected("cannot read " + path.string());
  return bytes;
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view text) {
  std::error_code error;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  if (error)
    return std::unexpected("cannot create the folder of " + path.string() + ": " + error.message());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) return std::unexpected("cannot write " + path.string());
  return {};
}

std::string byte_array(std::string_view name, std::span<const std::uint8_t> bytes) {
  std::string out = "constexpr std::uint8_t ";
  out.append(name).append("[] = {");
  char hex[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out.append(i % 16 == 0 ? "\n    " : " ");
    std::snprintf(hex, sizeof hex, "0x%02x,", bytes[i]);
    out.append(hex);
  }
  out.append("\n};\n");
  return out;
}

std::string string_literal(std::string_view text) {
  std::string out = "\"";
  char octal[8];
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20 || byte >= 0x7f) {
      // Three octal digits always end the escape; a hexadecimal one would swallow the next
      // character if it were a hex digit.
      std::snprintf(octal, sizeof octal, "\\%03o", byte);
      out.append(octal);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

std::string u64_literal(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llxULL", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace tools
