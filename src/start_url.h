#pragma once

// Which site the client opens: TORVALE_URL, else the configuration file, else the built-in site.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "web/url.h"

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

// The start address, parsed once at start-up; whatever needs it reads this value. Any
// text is taken: what a text that is no URL means is settled here, once for all of them.
//
// The app manages the run's one StartAddress (App::state<StartAddress>()): it is registered
// before the app is built and cannot be assigned afterwards, so any thread reads it by reference,
// without a lock or a copy of its own.
class StartAddress {
 public:
  // Fatal only when the built-in site address does not parse either.
  explicit StartAddress(std::string text);
  StartAddress(const StartAddress&) = default;
  StartAddress(StartAddress&&) = default;
  StartAddress& operator=(const StartAddress&) = delete;
  StartAddress& operator=(StartAddress&&) = delete;
  ~StartAddress() = default;

  // As resolve_start_url produced it.
  const std::string& text() const noexcept { return text_; }
  // The parsed address; for a text that is no URL, the error that connecting to it answers:
  // "Invalid URL '{text}': {the parser's error}".
  const std::expected<web::Url, std::string>& url() const noexcept { return url_; }
  // What the navigation rules measure addresses against: the parsed address, else the built-in
  // site's.
  const web::Url& rules_base() const noexcept { return rules_base_; }

 private:
  std::string text_;
  std::expected<web::Url, std::string> url_;
  web::Url rules_base_;
};

}  // namespace torvale
