#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "site.h"
#include "site_connection.h"

namespace torvale {
namespace {

const std::string D(site_domain);
const std::string start = "https://app." + D + "/home";

struct TargetCase {
  const char* name;
  std::string start;
  std::optional<std::string> remembered;  // the file's bytes; nothing: no file
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const TargetCase& c) { return out << c.name; }

class TargetChoice : public testing::TestWithParam<TargetCase> {};

TEST_P(TargetChoice, TakesTheRememberedAddressOnlyWhenEveryRuleHolds) {
  auto chosen = choose_target(StartAddress(GetParam().start), GetParam().remembered);
  ASSERT_TRUE(chosen) << chosen.error();
  EXPECT_EQ(chosen->text, GetParam().expected);
  EXPECT_EQ(chosen->url, web::Url::parse(GetParam().expected).value());
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TargetChoice,
    testing::Values(
        TargetCase{"taken_with_path_query_and_fragment", start,
                   "https://app." + D + "/dash?tab=2#logs\n", "https://app." + D + "/dash?tab=2#logs"},
        TargetCase{"taken_trimmed_of_blank_lines_and_unicode_blanks", start,
                   "\n\n \t\xE3\x80\x80https://app." + D + "/x\xE2\x80\xA8\n\n", "https://app." + D + "/x"},
        TargetCase{"taken_with_another_port", start, "https://app." + D + ":8443/x",
                   "https://app." + D + ":8443/x"},
        // Hosts are compared as parsed values; the text is kept as the file had it.
        TargetCase{"taken_as_written_when_the_parsed_host_matches", "http://127.0.0.1:8080/",
                   "http://0x7f000001:9000/a", "http://0x7f000001:9000/a"},
        TargetCase{"no_file", start, std::nullopt, start},
        TargetCase{"file_not_utf8", start, "https://app." + D + "/\xFF", start},
        TargetCase{"file_blank", start, " \n\t\n", start},
        TargetCase{"remembered_not_a_url", start, "app." + D + "/x", start},
        // A local-page start address passes every rule but the scheme rule.
        TargetCase{"remembered_not_http", "torvale://localhost/index.html",
                   "torvale://localhost/other.html", "torvale://localhost/index.html"},
        TargetCase{"remembered_refused_by_the_navigation_rules", start, "https://elsewhere.example/",
                   start},
        TargetCase{"remembered_on_localhost", start, "https://localhost/x", start},
        TargetCase{"remembered_on_another_subdomain", start, "https://other." + D + "/x", start},
        TargetCase{"remembered_with_http_while_start_has_https", start, "http://app." + D + "/x",
                   start}),
    [](const auto& info) { return std::string(info.param.name); });

// A start address that is no URL is settled once: connecting answers one error that names the
// text, no remembered address is taken, and the navigation rules measure against the built-in
// site. A good one is its own base for the rules.
TEST(StartAddress, ThatIsNoUrlHasOneErrorAndTheBuiltInSiteForTheRules) {
  StartAddress bad("not a url");
  EXPECT_EQ(bad.text(), "not a url");
  ASSERT_FALSE(bad.url());
  EXPECT_TRUE(bad.url().error().starts_with("Invalid URL 'not a url': ")) << bad.url().error();
  EXPECT_EQ(bad.rules_base(), web::Url::parse(default_site_url).value());
  auto chosen = choose_target(bad, "https://app." + D + "/x");
  ASSERT_FALSE(chosen);
  EXPECT_EQ(chosen.error(), bad.url().error());

  StartAddress good(start);
  ASSERT_TRUE(good.url());
  EXPECT_EQ(good.rules_base(), *good.url());
}

}  // namespace
}  // namespace torvale
