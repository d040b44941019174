/*
 * Checks the opener plug-in's URL scope. OpenerScope::compile turns a PluginScope of allow and
 * deny entries into a checker, and check takes a URL and an optional program name, then either
 * succeeds or returns an error whose message these tests compare word for word. The outcome helper
 * folds both results into one string, so each case in a table can state its expectation as text.
 * The cases cover the application's own opener scope from app_tables, deny entries beating allow
 * entries, and entries that must make compile fail.
 */
#include "plugins/opener/opener_scope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_tables.h"

namespace {

using shell::acl::OpenerScope;
using shell::acl::PluginScope;
using shell::acl::ScopeValue;

// Builds the object form of a scope entry, {"url": pattern}; the compile tests show that a bare
// string or an entry keyed other than url is refused.
ScopeValue url_entry(const char* pattern) {
  return ScopeValue::object({{"url", pattern}});
}

std::string outcome(const OpenerScope& scope, std::string_view url,
                    std::optional<std::string_view> with = std::nullopt) {
  auto checked = scope.check(url, with);
  return checked ? "open" : checked.error().message;
}

TEST(OpenerScope, ApplicationScopeOpensWebMailAndPhoneAddressesOnly) {
  auto scope = OpenerScope::compile(app_tables().global_scopes.at("opener"));
  ASSERT_TRUE(scope) << scope.error().message;

  struct Case {
    std::string url;
    std::optional<std::string> with;
    std::string expected;
  };
  // Matching is case-sensitive and anchored at the start, so upper-case HTTPS and a leading space
  // are refused. Any program named with the URL, even an empty name, is refused, and its name
  // follows "with" in the message.
  const std::vector<Case> cases = {
      {"https://example.org/docs?x=1#y", {}, "open"},
      {"http://example.org", {}, "open"},
      {"mailto:someone@example.org", {}, "open"},
      {"tel:+4912345", {}, "open"},
      {"file:///etc/passwd", {}, "Not allowed to open url file:///etc/passwd"},
      {"javascript:alert(1)", {}, "Not allowed to open url javascript:alert(1)"},
      {"HTTPS://example.org", {}, "Not allowed to open url HTTPS://example.org"},
      {" https://example.org", {}, "Not allowed to open url  https://example.org"},
      {"https://example.org", "firefox",
       "Not allowed to open url https://example.org with firefox"},
      {"mailto:a@b", "", "Not allowed to open url mailto:a@b with "},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(*scope, c.url, c.with), c.expected) << c.url;
}

TEST(OpenerScope, DenyEntriesWinOverAllowEntries) {
  auto scope = OpenerScope::compile(
      PluginScope{.allow = {url_entry("https://*")}, .deny = {url_entry("https://bad.example/*")}});
  ASSERT_TRUE(scope);
  EXPECT_EQ(outcome(*scope, "https://good.example/"), "open");
  EXPECT_EQ(outcome(*scope, "https://bad.example/x"),
            "Not allowed to open url https://bad.example/x");
}

TEST(OpenerScope, EntriesWithoutAUrlTextOrWithABadPatternDoNotCompile) {
  // Each bad entry must fail in allow and in deny alike: a key other than url, a url that is a
  // number, a bare string, and a pattern with an unclosed bracket.
  for (const ScopeValue& bad :
       {ScopeValue::object({{"path", "x"}}), ScopeValue::object({{"url", 5}}),
        ScopeValue("https://*"), url_entry("https://[")}) {
    EXPECT_FALSE(OpenerScope::compile(PluginScope{.allow = {bad}})) << bad.dump();
    EXPECT_FALSE(OpenerScope::compile(PluginScope{.deny = {bad}})) << bad.dump();
  }
}

}  // namespace
