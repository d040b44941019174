#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/acl/grants.h"

namespace {

bool admits(const shell::acl::OriginPattern& pattern, std::string_view page) {
  auto url = web::Url::parse(page);
  EXPECT_TRUE(url) << page;
  return url && pattern.matches(*url);
}

TEST(OriginPattern, MissingOrEmptyPathSearchAndHashAdmitEverything) {
  struct Case {
    std::string pattern;
    std::vector<std::string> admitted, refused;
  };
  const std::vector<Case> cases = {
      {"https://app.example.com",
       {"https://app.example.com", "https://app.example.com/deep/path?q=1#frag"},
       {"http://app.example.com/", "https://other.example.com/", "https://app.example.com.evil/"}},
      {"https://app.example.com/", {"https://app.example.com/deep?x#y"}, {}},
      {"https://app.example.com/only?#",
       {"https://app.example.com/only?anything#at-all"},
       {"https://app.example.com/other"}},
      {"https://*.example.com",
       {"https://a.example.com/x", "https://a.b.example.com/"},
       {"https://example.com/", "http://a.example.com/"}},
      {"http://localhost:*",
       {"http://localhost/", "http://localhost:5173/app?x"},
       {"https://localhost:5173/", "http://127.0.0.1:5173/", "http://localhost.example/"}},
  };
  for (const Case& c : cases) {
    auto pattern = shell::acl::compile_url_pattern(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error().message;
    EXPECT_EQ(pattern->text, c.pattern);
    for (const std::string& page : c.admitted)
      EXPECT_TRUE(admits(*pattern, page)) << c.pattern << " " << page;
    for (const std::string& page : c.refused)
      EXPECT_FALSE(admits(*pattern, page)) << c.pattern << " " << page;
  }
}

TEST(OriginPattern, MalformedTextIsAnErrorNamingThePattern) {
  for (std::string_view text : {"https://(", "/relative/only"}) {
    auto pattern = shell::acl::compile_url_pattern(text);
    ASSERT_FALSE(pattern) << text;
    EXPECT_TRUE(pattern.error().message.starts_with("origin pattern " + std::string(text) + ": "))
        << pattern.error().message;
  }
}

}  // namespace
