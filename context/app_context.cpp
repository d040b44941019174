#include "context/app_context.h"

#include "context/access.h"
#include "context/icons.h"
#include "shell/fatal.h"

namespace context {
namespace {

class PageTableProvider final : public shell::PageProvider {
 public:
  explicit PageTableProvider(EmbeddedPageTable table) : table_(table) {}
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override {
    return table_.get(path);
  }

 private:
  EmbeddedPageTable table_;
};

}  // namespace

shell::AppContext build_app_context(EmbeddedPageTable pages) {
  shell::AppContext ctx;
  ctx.names = {.local_scheme = std::string(LOCAL_SCHEME),
               .bridge_object = "__TORVALE_BRIDGE__",
               .message_handler = "torvale",
               .download_data = "torvale-download",
               .log_prefix = "torvale"};
  ctx.config.product_name = std::string(PRODUCT_NAME);
  ctx.config.version = std::string(VERSION);
  ctx.config.identifier = std::string(IDENTIFIER);
  ctx.config.frontend_dir = "splash";
  ctx.config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                             "icons/icon.png"};
  ctx.config.identifier_as_app_id = false;

  ctx.pages = std::make_unique<PageTableProvider>(pages);

  ctx.package.name = std::string(PRODUCT_NAME);
  auto version = shell::parse_semver(VERSION);
  if (!version) shell::fatal("the package version does not parse: " + version.error().message);
  ctx.package.version = std::move(*version);
  ctx.package.authors = "Kelmora <desktop@kelmora.com>";
  ctx.package.description = "Torvale desktop client";
  ctx.package.package_name = "torvale";

  auto icon = default_window_icon();
  ctx.default_window_icon = {icon.rgba, icon.width, icon.height};

  auto access = build_access_tables();
  if (!access) shell::fatal("the access tables do not build: " + access.error().message);
  ctx.access = std::move(*access);
  return ctx;
}

}  // namespace context
