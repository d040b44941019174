// The URL Pattern canonicalisers, each a state-override run of the URL parser.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "web/url.h"

namespace {

using Canonicaliser = std::function<std::expected<std::string, web::Error>(std::string_view)>;

struct Case {
  const char* name;
  Canonicaliser canonicalise;
  const char* input;
  std::optional<std::string> expected;  // nullopt: an error
};

TEST(UrlCanonical, ComponentsCanonicaliseAsTheParserWould) {
  namespace c = web::canonical;
  auto port_for = [](const char* protocol) {
    return [protocol](std::string_view v) { return c::port(v, protocol); };
  };
  const Case cases[] = {
      {"protocol", c::protocol, "HTTPS", "https"},
      {"protocol", c::protocol, "web+demo", "web+demo"},
      {"protocol", c::protocol, "1http", std::nullopt},
      {"protocol", c::protocol, "", ""},
      {"username", c::username, "us er:@", "us%20er%3A%40"},
      {"password", c::password, "p/w\xC3\xA9", "p%2Fw%C3%A9"},
      {"hostname", c::hostname, "EXAMPLE.com", "example.com"},
      {"hostname", c::hostname,
       "b\xC3\xBC"
       "cher.de",
       "xn--bcher-kva.de"},
      {"hostname", c::hostname, "0x7f.1", "127.0.0.1"},
      {"hostname", c::hostname, "a.example/path", "a.example"},  // the hostname ends there
      {"hostname", c::hostname, "a.example:80", std::nullopt},   // a port is not a hostname
      {"hostname", c::hostname, "a b", std::nullopt},
      {"hostname", c::hostname, "[::1]", "[::1]"},
      {"ipv6_hostname", c::ipv6_hostname, "[::ABCD]", "[::abcd]"},
      {"ipv6_hostname", c::ipv6_hostname, "[::1%eth0]", std::nullopt},
      {"port", port_for("http"), "80", ""},  // the default port of the scheme
      {"port", port_for("https"), "80", "80"},
      {"port", port_for(""), "080", "80"},
      {"port", port_for("http"), "8080abc", "8080"},
      {"port", port_for("http"), "abc", std::nullopt},
      {"port", port_for("http"), "65536", std::nullopt},
      {"pathname", c::pathname, "/a/./b/../c d", "/a/c%20d"},
      {"pathname", c::pathname, "x/./y", "x/y"},  // no leading slash is added
      {"pathname", c::pathname, ".", "."},        // nor is a leading dot read as a dot segment
      {"pathname", c::pathname, "/a\\b?c#d", "/a/b%3Fc%23d"},
      {"opaque_pathname", c::opaque_pathname, "text/plain, x", "text/plain, x"},
      {"opaque_pathname", c::opaque_pathname,
       "a\x01"
       "b",
       "a%01b"},
      {"search", c::search, "q=a b&c='d'#e", "q=a%20b&c=%27d%27%23e"},
      {"hash", c::hash, "a b<c>`#", "a%20b%3Cc%3E%60#"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.name) + "(\"" + test.input + "\")");
    const auto result = test.canonicalise(test.input);
    if (!test.expected) {
      EXPECT_FALSE(result.has_value()) << "gave " << *result;
      continue;
    }
    if (result) {
      EXPECT_EQ(*result, *test.expected);
    } else {
      ADD_FAILURE() << result.error().message;
    }
  }
}

// Most pattern hostnames are lower-case domains that the host parser gives back as they are, and
// are taken as they stand; Punycode labels, hosts that read as IPv4 addresses and empty labels
// must still come out as the parser of whole URLs has them.
TEST(UrlCanonical, HostnamesAsTheParserOfWholeUrls) {
  constexpr std::string_view pieces[] = {"a", "b", "0", "9", "-", ".", "xn--", "x", "0x"};
  std::mt19937 random(3);
  for (int round = 0; round < 3000; ++round) {
    std::string host;
    for (std::size_t i = 1 + random() % 6; i > 0; --i) host += pieces[random() % std::size(pieces)];
    SCOPED_TRACE(host);
    const auto canonical = web::canonical::hostname(host);
    const auto url = web::Url::parse("https://" + host + "/");
    ASSERT_EQ(canonical.has_value(), url.has_value());
    if (url) {
      EXPECT_EQ(*canonical, url->host_text());
    }
  }
}

}  // namespace
