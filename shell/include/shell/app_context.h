#pragma once

// The record the application starts the shell with. Every value is fixed when the program is
// built; the shell owns the record for the rest of the run and only reads it.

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
#include "shell/rgba_image.h"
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

// The names the shell goes by towards pages, the toolkit and the log. They are the application's:
// the shell has none of its own.
struct ShellNames {
  std::string local_scheme;     // local pages are served at "<local_scheme>://localhost/"
  std::string bridge_object;    // the page-side bridge is window.<bridge_object>
  std::string message_handler;  // the script-message channel the bridge posts its calls on
  std::string download_data;    // the key of a download's state on the engine's download object
  std::string log_prefix;       // opens the shell's own lines on standard error
};

struct AppContext {
  ShellNames names;
  Config config;
  PackageInfo package;
  std::optional<RgbaImage> app_icon;
  RgbaImage default_window_icon;
  acl::AccessTables access;
  std::unique_ptr<PageProvider> pages;
};

}  // namespace shell
