#include "acl/decision.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app_tables.h"
#include "context/access.h"

namespace {

using namespace shell::acl;

constexpr std::string_view RUN_KEY = "k3y-of-this-run";
const OriginRules RULES{.local_scheme = "torvale", .custom_schemes = {}};

CommandTargets registered() {
  CommandTargets targets;
  targets.plugins = {"clipboard-manager",
                     "opener",
                     "dialog",
                     "fs",
                     "window-state",
                     "single-instance",
                     "path",
                     "event",
                     "window",
                     "webview",
                     "app",
                     "resources",
                     "image",
                     "menu",
                     "channel"};
  targets.has_app_dispatcher = true;
  targets.channel_fetch_command = "plugin:channel|fetch";
  return targets;
}

CallOrigin origin_of(std::string_view page, const OriginRules& rules = RULES) {
  auto url = web::Url::parse(page);
  EXPECT_TRUE(url) << page;
  return classify_origin(url ? std::move(*url) : *web::Url::parse("about:blank"), rules);
}

// One line per outcome, so a table of cases reads like the rules.
std::string describe(const Decision& decision) {
  struct {
    std::string operator()(const Dropped&) const { return "drop"; }
    std::string operator()(const Rejected& r) const { return "reject: " + r.message; }
    std::string operator()(const ToApplication& a) const {
      return "app, grants " + std::to_string(a.grants.size());
    }
    std::string operator()(const ToPlugin& p) const {
      return "plugin " + p.plugin + " / " + p.command + ", grants " +
             std::to_string(p.grants.size());
    }
  } visitor;
  return std::visit(visitor, decision);
}

std::string decide(const AccessTables& t, const CommandTargets& targets, std::string_view command,
                   std::string_view page, std::string_view window = "main",
                   std::string_view key = RUN_KEY) {
  AccessCall call{.command = command,
                  .invoke_key = key,
                  .origin = origin_of(page),
                  .webview_label = window,
                  .window_label = window};
  return describe(decide_access(t, targets, RUN_KEY, call));
}

const std::string LOCAL = "torvale://localhost/index.html";
const std::string SITE = TEST_DEFAULT_SITE_URL "/some/path?q=1#part";
const std::string SUBDOMAIN = "https://sub." TEST_SITE_DOMAIN "/terminal";
const std::string BARE_DOMAIN = "https://" TEST_SITE_DOMAIN "/";
const std::string HTTP_SUBDOMAIN = "http://sub." TEST_SITE_DOMAIN "/";

TEST(AccessDecision, EdgeCasesOfTheGrants) {
  struct Case {
    std::string command, page, window, expected;
  };
  const std::string acl = " not allowed by ACL";
  const std::vector<Case> cases = {
      {"retry_connect", LOCAL, "main", "app, grants 1"},
      {"quit_app", LOCAL, "main", "app, grants 1"},
      {"save_last_url", SUBDOMAIN, "main", "app, grants 1"},
      {"set_session_count", SUBDOMAIN, "main", "app, grants 1"},
      {"save_text_file", SUBDOMAIN, "main", "app, grants 1"},
      {"save_bytes_file", SUBDOMAIN, "main", "app, grants 1"},
      // The default site's host is a subdomain of the maker's domain: origins 1 and 2 both apply.
      {"plugin:clipboard-manager|read_text", SITE, "main",
       "plugin clipboard-manager / read_text, grants 2"},
      {"save_last_url", BARE_DOMAIN, "main", "reject: Command save_last_url" + acl},
      {"save_last_url", HTTP_SUBDOMAIN, "main", "reject: Command save_last_url" + acl},
      {"save_last_url", "http://localhost:5173/", "main", "app, grants 1"},
      {"save_last_url", "http://localhost/", "main", "app, grants 1"},
      {"plugin:event|emit", "https://localhost:8443/x", "main", "plugin event / emit, grants 2"},
      {"save_last_url", "http://127.0.0.1:5173/", "main", "reject: Command save_last_url" + acl},
      {"save_last_url", "https://example.org/", "main", "reject: Command save_last_url" + acl},
      {"plugin:dialog|save", SUBDOMAIN, "main", "plugin dialog / save, grants 2"},
      {"plugin:dialog|open", SUBDOMAIN, "main", "plugin dialog / open, grants 1"},
      {"plugin:dialog|save", "https://example.org/", "main",
       "reject: Command plugin:dialog|save" + acl},
      {"plugin:tray|new", SUBDOMAIN, "main", "reject: plugin tray not found"},
      {"plugin:fs|remove", LOCAL, "main", "reject: Command plugin:fs|remove" + acl},
      {"plugin:dialog|message", SUBDOMAIN, "main", "plugin dialog / message, grants 2"},
      {"plugin:dialog|confirm", SUBDOMAIN, "main", "reject: Command plugin:dialog|confirm" + acl},
      // Unknown own commands reach the dispatcher only from local pages; it answers "not found".
      {"no_such_command", LOCAL, "main", "app, grants 0"},
      {"no_such_command", SUBDOMAIN, "main", "reject: Command no_such_command" + acl},
      {"plugin:dialog|open", LOCAL, "other", "reject: Command plugin:dialog|open" + acl},
      {"plugin:dialog|open", SUBDOMAIN, "Main", "reject: Command plugin:dialog|open" + acl},
      {"retry_connect", LOCAL, "other", "app, grants 0"},
      // Only host localhost of the local scheme is local; another host is a remote page.
      {"retry_connect", "torvale://elsewhere/index.html", "main",
       "reject: Command retry_connect" + acl},
      {"plugin:window|close", SITE, "main", "plugin window / close, grants 2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decide(app_tables(), registered(), c.command, c.page, c.window), c.expected)
        << c.command << " from " << c.page << " in " << c.window;
}

TEST(AccessDecision, WrongInvokeKeyIsDroppedBeforeAnythingElse) {
  for (std::string_view key : {"", "k3y-of-this-ru", "k3y-of-this-runn", "K3Y-OF-THIS-RUN"}) {
    EXPECT_EQ(decide(app_tables(), registered(), "retry_connect", LOCAL, "main", key), "drop")
        << key;
    EXPECT_EQ(decide(app_tables(), registered(), "plugin:fs|remove", SITE, "main", key), "drop");
  }
}

TEST(AccessDecision, WithoutDispatcherOwnCommandsAreNotFound) {
  CommandTargets targets = registered();
  targets.has_app_dispatcher = false;
  EXPECT_EQ(decide(app_tables(), targets, "retry_connect", LOCAL),
            "reject: Command retry_connect not found");
  EXPECT_EQ(decide(app_tables(), targets, "save_last_url", "https://example.org/"),
            "reject: Command save_last_url not allowed by ACL");
}

TEST(AccessDecision, ChannelFetchPassesWithoutGrants) {
  EXPECT_EQ(decide(app_tables(), registered(), "plugin:channel|fetch", "https://example.org/", "x"),
            "plugin channel / fetch, grants 0");
  CommandTargets none = registered();
  none.channel_fetch_command.clear();
  EXPECT_EQ(decide(app_tables(), none, "", LOCAL), "app, grants 0");
  EXPECT_EQ(decide(app_tables(), none, "", SITE), "reject: Command  not allowed by ACL");
}

// Small tables show the rules that the application's own grants never exercise.
class DecisionRules : public ::testing::Test {
 protected:
  void SetUp() override {
    auto any = web::compile_wildcard_pattern("*");
    auto tool = web::compile_wildcard_pattern("tool-*");
    ASSERT_TRUE(any && tool);
    local_any_window_ = std::make_shared<const CommandGrant>(
        CommandGrant{.origin = LocalPage{}, .window_patterns = {*any}});
    local_tool_webview_ = std::make_shared<const CommandGrant>(
        CommandGrant{.origin = LocalPage{}, .webview_patterns = {*tool}});
  }

  std::string decide_local(std::string_view command, std::string_view webview = "view",
                           std::string_view window = "win") {
    AccessCall call{.command = command,
                    .invoke_key = RUN_KEY,
                    .origin = LocalCall{},
                    .webview_label = webview,
                    .window_label = window};
    return describe(decide_access(tables_, registered(), RUN_KEY, call));
  }

  AccessTables tables_;
  SharedGrant local_any_window_;
  SharedGrant local_tool_webview_;
};

TEST_F(DecisionRules, RoutingSplitsAtTheFirstBarAndIgnoresFurtherPieces) {
  for (const char* key : {"plugin:event|emit|extra|more", "plugin:event", "plugin:nobody|x"})
    insert_command_grants(tables_.allowed, key, {local_any_window_});
  EXPECT_EQ(decide_local("plugin:event|emit|extra|more"), "plugin event / emit, grants 1");
  EXPECT_EQ(decide_local("plugin:event"), "plugin event / , grants 1");
  EXPECT_EQ(decide_local("plugin:nobody|x"), "reject: plugin nobody not found");
}

TEST_F(DecisionRules, WebviewLabelAloneCanMatch) {
  insert_command_grants(tables_.allowed, "plugin:app|name", {local_tool_webview_});
  EXPECT_EQ(decide_local("plugin:app|name", "tool-1", "win"), "plugin app / name, grants 1");
  EXPECT_EQ(decide_local("plugin:app|name", "view", "tool-1"),
            "reject: Command plugin:app|name not allowed by ACL");
}

TEST_F(DecisionRules, DeniedGrantRefusesEvenAGrantedCommand) {
  insert_command_grants(tables_.allowed, "plugin:app|name", {local_any_window_});
  insert_command_grants(tables_.denied, "plugin:app|name", {local_any_window_});
  insert_command_grants(tables_.denied, "own", {local_any_window_});
  EXPECT_EQ(decide_local("plugin:app|name"), "reject: Command plugin:app|name not allowed by ACL");
  EXPECT_EQ(decide_local("own"), "reject: Command own not allowed by ACL");
}

TEST_F(DecisionRules, AnApplicationManifestMakesOwnCommandsNeedGrants) {
  tables_.has_app_manifest = true;
  insert_command_grants(tables_.allowed, "granted", {local_any_window_});
  EXPECT_EQ(decide_local("granted"), "app, grants 1");
  EXPECT_EQ(decide_local("other"), "reject: Command other not allowed by ACL");
}

TEST(OriginClassification, LocalSchemeAtLocalhostAndRegisteredSchemes) {
  const OriginRules rules{.local_scheme = "torvale", .custom_schemes = {"asset"}};
  const std::vector<std::pair<std::string, bool>> cases = {
      {"torvale://localhost/index.html", true},
      {"torvale://localhost:99/x", true},
      {"torvale://other/index.html", false},
      {"asset://anything/at/all", true},
      {"https://localhost/", false},
      {"http://localhost:5173/", false},
      {"file:///index.html", false},
  };
  for (const auto& [page, local] : cases) {
    CallOrigin origin = origin_of(page, rules);
    EXPECT_EQ(std::holds_alternative<LocalCall>(origin), local) << page;
    if (const auto* remote = std::get_if<RemoteCall>(&origin)) {
      EXPECT_EQ(remote->url.href(), web::Url::parse(page)->href());
    }
  }
}

}  // namespace
