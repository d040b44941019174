#pragma once

// Which site the client opens: TORVALE_URL, else the configuration file, else the built-in site.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace torvale {

// What the choice reads from the process, so that it can be given other values in tests.
struct StartUrlSources {
  std::optional<std::string> torvale_url;  // raw bytes of TORVALE_URL
  std::optional<std::string> home;         // raw bytes of HOME
  // Reads a whole file, or nothing when it cannot be opened or read.
  std::function<std::optional<std::string>(const std::string& path)> read_file;
  std::string default_url;
};

StartUrlSources process_start_url_sources();

// The first TORVALE_URL value of the configuration file's text, or nothing.
std::optional<std::string> start_url_from_config(std::string_view text);

std::string resolve_start_url(const StartUrlSources& sources);
std::string resolve_start_url();

}  // namespace torvale
