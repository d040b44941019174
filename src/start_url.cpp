#include "start_url.h"

#include "client_paths.h"
#include "shell/fatal.h"
#include "shell/files.h"
#include "shell/paths.h"
#include "site.h"
#include "text.h"
#include "web/utf8.h"

namespace torvale {

std::optional<std::string> start_url_from_config(std::string_view text) {
  constexpr std::string_view key = "TORVALE_URL=";
  for (;;) {
    auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_whitespace(line);
    if (!line.empty() && line.front() != '#' && line.starts_with(key)) {
      std::string_view value = trim_whitespace(line.substr(key.size()));
      // Double quotes go first, so a double-quoted value inside single quotes keeps its quotes.
      while (value.starts_with('"')) value.remove_prefix(1);
      while (value.ends_with('"')) value.remove_suffix(1);
      while (value.starts_with('\'')) value.remove_prefix(1);
      while (value.ends_with('\'')) value.remove_suffix(1);
      if (!value.empty()) return std::string(value);
    }
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return std::nullopt;
}

std::string resolve_start_url(const StartUrlSources& sources) {
  if (sources.torvale_url && web::is_valid_utf8(*sources.torvale_url)) {
    std::string_view value = trim_whitespace(*sources.torvale_url);
    if (!value.empty()) return std::string(value);
  }
  if (sources.home && sources.read_file) {
    auto text = sources.read_file(config_file_path(*sources.home));
    if (text && web::is_valid_utf8(*text)) {
      if (auto value = start_url_from_config(*text)) return *value;
    }
  }
  return sources.default_url;
}

namespace {

std::expected<web::Url, std::string> parse_start(const std::string& text) {
  auto url = web::Url::parse(text);
  if (!url) return std::unexpected("Invalid URL '" + text + "': " + url.error().message);
  return std::move(*url);
}

web::Url built_in_site() {
  auto url = web::Url::parse(default_site_url);
  if (!url) shell::fatal("the built-in site address does not parse");
  return std::move(*url);
}

// Only a regular file of a sane size is read, without blocking: a FIFO or a device in the file's
// place must not hold the start-up before any window exists.
std::optional<std::string> read_whole_file(const std::string& path) {
  auto bytes = shell::read_file(path);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

StartUrlSources process_start_url_sources() {
  const shell::EnvLookup env = shell::process_environment();
  return {env("TORVALE_URL"), shell::home_as_set(env), read_whole_file,
          std::string(default_site_url)};
}

std::string resolve_start_url() { return resolve_start_url(process_start_url_sources()); }

StartAddress::StartAddress(std::string text)
    : text_(std::move(text)),
      url_(parse_start(text_)),
      rules_base_(url_ ? *url_ : built_in_site()) {}

}  // namespace torvale
