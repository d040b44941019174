#include "save_file.h"

#include "shell/files.h"

namespace torvale {

std::expected<void, std::string> write_whole_file(const std::string& path, std::string_view bytes) {
  // The path is the person's choice: a device or a pipe there is written to, not replaced.
  auto written = shell::write_file_atomically(path, bytes, {.in_place_otherwise = true});
  if (!written) return std::unexpected(std::move(written.error().message));
  return {};
}

}  // namespace torvale
