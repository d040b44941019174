#include "web/url_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "web/url.h"

namespace {

// The access grants' four remote origins, as their caller compiles them: the constructor string
// with search and hash "*" and a missing, empty or "/" path made "*".
web::UrlPattern origin_pattern(std::string_view text) {
  auto init = web::parse_constructor_string(text);
  EXPECT_TRUE(init.has_value()) << text;
  if (!init->search || init->search->empty()) init->search = "*";
  if (!init->hash || init->hash->empty()) init->hash = "*";
  if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname = "*";
  auto pattern = web::UrlPattern::compile(*init);
  EXPECT_TRUE(pattern.has_value()) << text << ": " << pattern.error().message;
  return *pattern;
}

struct OriginCase {
  std::string_view pattern;
  std::string_view url;
  bool matches;
};

class OriginPatterns : public testing::TestWithParam<OriginCase> {};

TEST_P(OriginPatterns, MatchEveryComponent) {
  const OriginCase& c = GetParam();
  const web::UrlPattern pattern = origin_pattern(c.pattern);
  auto url = web::Url::parse(c.url);
  ASSERT_TRUE(url.has_value()) << c.url;
  EXPECT_EQ(pattern.test(*url), c.matches) << c.pattern << " vs " << c.url;
  // exec() runs the regular expressions that test() can skip; both must agree.
  EXPECT_EQ(pattern.exec(*url).has_value(), c.matches) << c.pattern << " vs " << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    AccessGrants, OriginPatterns,
    testing::Values(
        // 1: the default site, https only, its default port only.
        OriginCase{"https://app.kelmora.com", "https://app.kelmora.com", true},
        OriginCase{"https://app.kelmora.com", "https://app.kelmora.com/", true},
        OriginCase{"https://app.kelmora.com", "https://app.kelmora.com/terminals/42?tab=1#x", true},
        OriginCase{"https://app.kelmora.com", "https://app.kelmora.com:443/a", true},
        OriginCase{"https://app.kelmora.com", "https://APP.Kelmora.com/a", true},
        OriginCase{"https://app.kelmora.com", "https://app.kelmora.com:8443/", false},
        OriginCase{"https://app.kelmora.com", "http://app.kelmora.com", false},
        OriginCase{"https://app.kelmora.com", "https://kelmora.com", false},
        OriginCase{"https://app.kelmora.com", "https://x.app.kelmora.com", false},
        OriginCase{"https://app.kelmora.com", "https://app.kelmora.com.evil.example/", false},
        OriginCase{"https://app.kelmora.com", "https://user:pw@app.kelmora.com/", true},
        // 2: any https subdomain of the maker's domain, not the domain itself.
        OriginCase{"https://*.kelmora.com", "https://a.b.kelmora.com/x?y#z", true},
        OriginCase{"https://*.kelmora.com", "https://app.kelmora.com/", true},
        OriginCase{"https://*.kelmora.com", "https://kelmora.com", false},
        OriginCase{"https://*.kelmora.com", "https://kelmora.com/", false},
        OriginCase{"https://*.kelmora.com", "http://app.kelmora.com", false},
        OriginCase{"https://*.kelmora.com", "https://app.kelmora.com:8443/", false},
        OriginCase{"https://*.kelmora.com", "https://evilkelmora.com/", false},
        OriginCase{"https://*.kelmora.com", "https://app.kelmora.com.evil.example/", false},
        OriginCase{"https://*.kelmora.com", "wss://app.kelmora.com/", false},
        // 3 and 4: localhost on any port, over http and https respectively.
        OriginCase{"http://localhost:*", "http://localhost:5000/", true},
        OriginCase{"http://localhost:*", "http://localhost/", true},
        OriginCase{"http://localhost:*", "http://localhost:1420/index.html?q#f", true},
        OriginCase{"http://localhost:*", "https://localhost:5000/", false},
        OriginCase{"http://localhost:*", "http://127.0.0.1:5000/", false},
        OriginCase{"http://localhost:*", "http://[::1]:5000/", false},
        OriginCase{"http://localhost:*", "http://localhost.kelmora.com:5000/", false},
        OriginCase{"https://localhost:*", "https://localhost:8443/x", true},
        OriginCase{"https://localhost:*", "https://localhost/", true},
        OriginCase{"https://localhost:*", "http://localhost:5000/", false},
        OriginCase{"https://localhost:*", "https://127.0.0.1:5000/", false}));

}  // namespace
