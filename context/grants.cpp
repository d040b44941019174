#include <array>
#include <string_view>

#include "context/access.h"
#include "context/app_context.h"
#include "context/manifests.h"

namespace context {

namespace acl = shell::acl;
using namespace std::string_view_literals;

const std::array<std::string_view, 4> REMOTE_ORIGIN_PATTERNS{
    TORVALE_DEFAULT_SITE_URL ""sv,
    "https://*." TORVALE_SITE_DOMAIN ""sv,
    "http://localhost:*"sv,
    "https://localhost:*"sv,
};

namespace {

// The application's own commands; no manifest governs them.
constexpr auto APP_COMMANDS =
    std::array{"retry_connect"sv, "quit_app"sv,       "set_session_count"sv,
               "save_last_url"sv, "save_text_file"sv, "save_bytes_file"sv};

// Every grant list is made of this run: the local pages, then each remote origin, all in window
// "main". Grants are immutable, so every list shares these five rather than holding copies.
std::expected<acl::GrantList, web::Error> grant_run() {
  auto main_window = web::compile_wildcard_pattern(MAIN_WINDOW);
  if (!main_window) return std::unexpected(main_window.error());
  acl::GrantList run;
  run.reserve(1 + REMOTE_ORIGIN_PATTERNS.size());
  run.push_back(std::make_shared<const acl::CommandGrant>(
      acl::CommandGrant{.origin = acl::LocalPage{}, .window_patterns = {*main_window}}));
  for (std::string_view text : REMOTE_ORIGIN_PATTERNS) {
    auto pattern = acl::compile_url_pattern(text);
    if (!pattern) return std::unexpected(pattern.error());
    run.push_back(std::make_shared<const acl::CommandGrant>(acl::CommandGrant{
        .origin = acl::RemoteOrigin{std::move(*pattern)}, .window_patterns = {*main_window}}));
  }
  return run;
}

}  // namespace

std::expected<acl::AccessTables, web::Error> build_access_tables() {
  acl::AccessTables tables{.manifests = build_manifest_table()};
  auto run = grant_run();
  if (!run) return std::unexpected(run.error());
  auto expanded = acl::expand_granted_permissions(tables.manifests, GRANTED_PERMISSIONS, *run);
  if (!expanded) return std::unexpected(expanded.error());
  tables.allowed = std::move(expanded->allowed);
  tables.denied = std::move(expanded->denied);
  tables.global_scopes = std::move(expanded->global_scopes);
  for (std::string_view command : APP_COMMANDS)
    acl::insert_command_grants(tables.allowed, std::string(command), *run);
  tables.has_app_manifest = false;
  return tables;
}

}  // namespace context
