#pragma once

// The record the application starts the shell with. Every value is fixed when the program is
// built; the shell owns the record for the rest of the run and only reads it.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/acl/access_tables.h"
#include "shell/semver.h"

namespace shell {

// Where the local page scheme gets its pages from.
class PageProvider {
 public:
  virtual ~PageProvider() = default;
  // The page's bytes for a path with a leading "/", or nothing.
  virtual std::optional<std::vector<std::uint8_t>> get(std::string_view path) const = 0;
};

struct Config {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  std::string frontend_dir;
  std::vector<std::string> bundle_icons;
  std::optional<std::string> dev_url;
  std::optional<std::string> content_security_policy;
  std::map<std::string, nlohmann::json, std::less<>> plugin_settings;
  bool identifier_as_app_id = false;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

// Static 8-bit RGBA pixels, row after row from the top-left corner.
struct RgbaImage {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct AppContext {
  Config config;
  PackageInfo package;
  std::optional<RgbaImage> app_icon;
  RgbaImage default_window_icon;
  acl::AccessTables access;
  std::unique_ptr<PageProvider> pages;
  // Run in this order at document start in every page of every web view. Script 0 creates the
  // page-side bridge; the others extend it.
  std::array<std::string_view, 6> page_scripts;
};

}  // namespace shell
