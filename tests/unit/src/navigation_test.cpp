#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "navigation.h"
#include "site.h"

namespace torvale {
namespace {

const std::string D(site_domain);

std::string upper(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

struct RuleCase {
  std::string target;
  std::string start;
  bool allowed;
};

std::ostream& operator<<(std::ostream& out, const RuleCase& c) {
  return out << c.target << " from " << c.start << " -> " << (c.allowed ? "allowed" : "refused");
}

class NavigationRule : public testing::TestWithParam<RuleCase> {};

TEST_P(NavigationRule, DecidesOnSchemeAndNormalisedHost) {
  const auto& c = GetParam();
  auto target = web::Url::parse(c.target);
  auto start = web::Url::parse(c.start);
  ASSERT_TRUE(target && start);
  EXPECT_EQ(is_allowed_navigation(*target, *start), c.allowed);
}

const std::string site_start = "https://app." + D;

INSTANTIATE_TEST_SUITE_P(
    SiteDomain, NavigationRule,
    testing::Values(RuleCase{"https://" + D + "/", site_start, true},
                    RuleCase{"http://" + D + ":8080/x", site_start, true},
                    RuleCase{"https://other." + D + "/", site_start, true},
                    RuleCase{"https://a.b.c.deep." + D + ":1/", site_start, true},
                    RuleCase{"HTTPS://Api." + upper(D) + "/", site_start, true},
                    // Ends in the domain without the dot before it: another registrable domain.
                    RuleCase{"https://evil" + D + "/", site_start, false},
                    RuleCase{"https://" + D + ".evil.example/", site_start, false},
                    RuleCase{"https://elsewhere.example/", site_start, false}));

INSTANTIATE_TEST_SUITE_P(
    Loopback, NavigationRule,
    testing::Values(RuleCase{"http://localhost:3000/", site_start, true},
                    RuleCase{"https://localhost/", site_start, true},
                    RuleCase{"http://127.0.0.1:9/", site_start, true},
                    RuleCase{"http://0x7f.1/", site_start, true},  // the parser's 127.0.0.1
                    RuleCase{"http://[::1]:8080/", site_start, true},
                    RuleCase{"http://[0:0::1]/", site_start, true},
                    RuleCase{"http://127.0.0.2/", site_start, false},
                    RuleCase{"http://[::2]/", site_start, false},
                    RuleCase{"http://localhost.evil.example/", site_start, false},
                    RuleCase{"http://127.0.0.2:8000/", "http://127.0.0.2:9000/", true}));

INSTANTIATE_TEST_SUITE_P(
    StartHost, NavigationRule,
    testing::Values(RuleCase{"https://192.168.1.20/", "http://192.168.1.20:8443/", true},
                    RuleCase{"http://192.168.1.20:1/a", "http://192.168.1.20:8443/", true},
                    RuleCase{"http://192.168.1.21/", "http://192.168.1.20:8443/", false},
                    RuleCase{"https://intranet.example:444/", "https://intranet.example/", true},
                    RuleCase{"https://www.intranet.example/", "https://intranet.example/", false},
                    RuleCase{"http://[fd00::5]/", "https://[fd00:0::5]:9/", true}));

INSTANTIATE_TEST_SUITE_P(
    OtherSchemes, NavigationRule,
    testing::Values(RuleCase{"torvale://localhost/index.html", site_start, true},
                    RuleCase{"asset://localhost/x.png", site_start, true},
                    RuleCase{"data:text/html,<p>hi", site_start, true},
                    RuleCase{"blob:https://app." + D + "/0b3c", site_start, true},
                    RuleCase{"about:blank", site_start, true},
                    RuleCase{"ABOUT:blank", site_start, true},
                    RuleCase{"about:blank#top", site_start, false},
                    RuleCase{"about:blank?x", site_start, false},
                    RuleCase{"about:srcdoc", site_start, false},
                    RuleCase{"mailto:someone@" + D, site_start, false},
                    RuleCase{"tel:+15550100", site_start, false},
                    RuleCase{"file:///etc/passwd", site_start, false},
                    RuleCase{"ftp://" + D + "/", site_start, false},
                    RuleCase{"ws://localhost/", site_start, false},
                    RuleCase{"wss://app." + D + "/", site_start, false},
                    RuleCase{"javascript:alert(1)", site_start, false}));

}  // namespace
}  // namespace torvale
