// What the client's callers read from a parsed URL: typed hosts and their text, ports, path
// segments, errors; and how the parser treats input that is not well-formed UTF-8.

#include "web/url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using web::HostKind;
using web::Url;

Url parse_ok(std::string_view input, const Url* base = nullptr) {
  auto url = Url::parse(input, base);
  EXPECT_TRUE(url.has_value()) << input << ": " << url.error().message;
  return url ? *url : *Url::parse("invalid:");
}

struct HostCase {
  const char* input;
  std::optional<HostKind> kind;  // nullopt: no host
  const char* text;
};

TEST(Url, HostKindsAndTheirText) {
  const HostCase cases[] = {
      {"https://EXAMPLE.com./a", HostKind::domain, "example.com."},
      {"https://b\xC3\xBC"
       "cher.de/",
       HostKind::domain, "xn--bcher-kva.de"},
      {"http://0x7F.1/", HostKind::ipv4, "127.0.0.1"},
      {"http://0300.0250.1.1/", HostKind::ipv4, "192.168.1.1"},
      {"http://4294967295/", HostKind::ipv4, "255.255.255.255"},
      {"http://[0:0:0:0:0:FFFF:7f00:1]:8080/", HostKind::ipv6, "[::ffff:7f00:1]"},
      {"http://[1:0:0:2::3:0]/", HostKind::ipv6, "[1::2:0:0:3:0]"},
      {"foo://Host%41.x/", HostKind::opaque, "Host%41.x"},
      {"file:///etc/hosts", HostKind::empty, ""},
      {"file://localhost/etc/hosts", HostKind::empty, ""},
      {"mailto:someone@example.com", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const Url url = parse_ok(c.input);
    EXPECT_EQ(url.host_text(), c.text);
    ASSERT_EQ(url.host().has_value(), c.kind.has_value());
    if (c.kind) {
      EXPECT_EQ(url.host()->kind, *c.kind);
      EXPECT_EQ(url.host()->text, c.text);
    }
  }
}

TEST(Url, ExplicitPortAndDefaultPort) {
  struct Case {
    const char* input;
    std::optional<std::uint16_t> port, port_or_default;
  } const cases[] = {
      {"https://a.example/", std::nullopt, 443},
      {"https://a.example:443/", std::nullopt, 443},  // the default is never explicit
      {"http://a.example:8080/", 8080, 8080},
      {"ws://a.example/", std::nullopt, 80},
      {"wss://a.example:80/", 80, 80},
      {"ftp://a.example/", std::nullopt, 21},
      {"file:///x", std::nullopt, std::nullopt},
      {"git://a.example/", std::nullopt, std::nullopt},
      {"git://a.example:9418/", 9418, 9418},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const Url url = parse_ok(c.input);
    EXPECT_EQ(url.port(), c.port);
    EXPECT_EQ(url.port_or_default(), c.port_or_default);
  }
  EXPECT_EQ(web::default_port("http"), 80);
  EXPECT_EQ(web::default_port("HTTP"), std::nullopt);  // schemes are lower case once parsed
  EXPECT_EQ(web::default_port("file"), std::nullopt);
}

TEST(Url, PathSegmentsAsWritten) {
  using Segments = std::vector<std::string_view>;
  struct Case {
    const char* input;
    std::optional<Segments> segments;
  } const cases[] = {
      {"https://a.example/files/Annual%20report.pdf", Segments{"files", "Annual%20report.pdf"}},
      {"https://a.example/dir/", Segments{"dir", ""}},
      {"https://a.example", Segments{""}},
      {"https://a.example/a/./b/../c?x#y", Segments{"a", "c"}},
      {"foo://host", Segments{}},
      {"data:text/plain,hello/world", std::nullopt},
      {"blob:https://a.example/uuid", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const Url url = parse_ok(c.input);
    EXPECT_EQ(web::get_url_path_segments(url), c.segments);
    EXPECT_EQ(url.has_opaque_path(), !c.segments.has_value());
  }
}

TEST(Url, FailuresCarryAReason) {
  struct Case {
    const char* input;
    const char* reason;
  } const cases[] = {
      {"", "relative URL without a base"},
      {"app.kelmora.com", "relative URL without a base"},
      {"https://", "missing host"},
      {"https://user@/x", "missing host"},
      {"https://a.example:65536/", "port out of range"},
      {"https://a.example:8o/", "invalid port"},
      {"https://[::1/", "unclosed IPv6 address"},
      {"https://[::1::2]/", "invalid IPv6 address"},
      {"https://1.2.3.256/", "invalid IPv4 address"},
      {"https://a b.example/", "invalid domain"},
      {"foo://a<b/", "forbidden host code point"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = Url::parse(c.input);
    ASSERT_FALSE(url.has_value()) << url->href();
    EXPECT_EQ(url.error().message, c.reason);
  }
}

TEST(Url, ResolvesAgainstABase) {
  const Url base = parse_ok("https://user:pw@app.example:8443/a/b/c?q#f");
  struct Case {
    const char* input;
    const char* href;
  } const cases[] = {
      {"d", "https://user:pw@app.example:8443/a/b/d"},
      {"../d?x", "https://user:pw@app.example:8443/a/d?x"},
      {"/d", "https://user:pw@app.example:8443/d"},
      {"?y", "https://user:pw@app.example:8443/a/b/c?y"},
      {"#g", "https://user:pw@app.example:8443/a/b/c?q#g"},
      {"//other.example/", "https://other.example/"},
      {"http:d", "http://d/"},  // another special scheme starts afresh
      {"https:d", "https://user:pw@app.example:8443/a/b/d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parse_ok(c.input, &base).href(), c.href);
  }
  const Url opaque = parse_ok("mailto:x@example.com");
  EXPECT_FALSE(Url::parse("y", &opaque).has_value());
  EXPECT_EQ(parse_ok("#z", &opaque).href(), "mailto:x@example.com#z");
}

TEST(Url, ComponentsOfOneUrl) {
  const Url url = parse_ok("  HTTPS://Us%20er:p@ss@Example.COM:8080/p/a%2fth?q=1&r#frag\t\n ");
  EXPECT_EQ(url.href(), "https://Us%20er:p%40ss@example.com:8080/p/a%2fth?q=1&r#frag");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.protocol(), "https:");
  EXPECT_EQ(url.username(), "Us%20er");
  EXPECT_EQ(url.password(), "p%40ss");
  EXPECT_EQ(url.host_and_port(), "example.com:8080");
  EXPECT_EQ(url.hostname(), "example.com");
  EXPECT_EQ(url.port_text(), "8080");
  EXPECT_EQ(url.pathname(), "/p/a%2fth");
  EXPECT_EQ(url.query(), "q=1&r");
  EXPECT_EQ(url.search(), "?q=1&r");
  EXPECT_EQ(url.fragment(), "frag");
  EXPECT_EQ(url.hash(), "#frag");
  EXPECT_EQ(url.origin(), "https://example.com:8080");
  EXPECT_TRUE(url.is_special());

  // An empty query or fragment is still there, unlike a missing one.
  const Url empty = parse_ok("https://a.example/?#");
  EXPECT_EQ(empty.query(), "");
  EXPECT_EQ(empty.search(), "");
  EXPECT_EQ(empty.fragment(), "");
  const Url none = parse_ok("https://a.example/");
  EXPECT_EQ(none.query(), std::nullopt);
  EXPECT_EQ(none.fragment(), std::nullopt);

  // Copies are independent values.
  Url copy = url;
  EXPECT_EQ(copy, url);
  copy = none;
  EXPECT_EQ(url.hostname(), "example.com");
  EXPECT_EQ(copy.href(), "https://a.example/");
}

TEST(Url, IllFormedUtf8ReadsAsReplacementCharacters) {
  // Each ill-formed sequence stands for U+FFFD, which is percent-encoded where it may appear.
  EXPECT_EQ(parse_ok("https://a.example/\xFF?\xC3#\xE2\x82").href(),
            "https://a.example/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD");
  EXPECT_EQ(parse_ok("https://a.example/\xED\xA0\x80").pathname(),  // an encoded surrogate
            "/%EF%BF%BD%EF%BF%BD%EF%BF%BD");
  EXPECT_EQ(parse_ok("https://a.example/\xC0\xAF").pathname(), "/%EF%BF%BD%EF%BF%BD");
  // In a domain U+FFFD is not allowed, raw or percent-encoded.
  EXPECT_FALSE(Url::parse("https://a\xFF.example/").has_value());
  EXPECT_FALSE(Url::parse("https://a%FF.example/").has_value());
  // Embedded NULs are data, not terminators.
  EXPECT_EQ(parse_ok(std::string_view("https://a.example/x\0y", 21)).pathname(), "/x%00y");
  EXPECT_FALSE(Url::parse(std::string_view("https://a\0b/", 12)).has_value());
}

// The parser copies runs of ordinary bytes several at a time; a byte that must be encoded, that
// ends a component or that a host forbids is found wherever it falls in a run, and long
// components come out whole.
TEST(Url, EveryByteCountsWhereverItFallsInALongComponent) {
  for (std::size_t offset = 0; offset < 12; ++offset) {
    SCOPED_TRACE(offset);
    const std::string run(offset, 'a');
    const std::string tail(11 - offset, 'b');
    const Url url = parse_ok("https://" + run + "X" + tail + ".example/" + run + " " + tail + "/" +
                             run + "." + tail + "?" + run + "\"" + tail + "#" + run + "<" + tail);
    EXPECT_EQ(url.hostname(), run + "x" + tail + ".example");
    EXPECT_EQ(url.pathname(), "/" + run + "%20" + tail + "/" + run + "." + tail);
    EXPECT_EQ(url.query(), run + "%22" + tail);
    EXPECT_EQ(url.fragment(), run + "%3C" + tail);
    EXPECT_EQ(parse_ok("https://h/" + run + "\\" + tail).pathname(), "/" + run + "/" + tail);
    EXPECT_EQ(parse_ok("foo://h/" + run + "\\" + tail).pathname(), "/" + run + "\\" + tail);
    EXPECT_FALSE(Url::parse("https://" + run + "^" + tail + ".example/").has_value());
    // One scan of the whole input decides whether tabs and newlines are dropped and UTF-8 is
    // repaired: a byte at any offset in it is seen.
    const std::string input_run(offset, 'c');
    for (const auto& [byte, kept] : {std::pair<std::string, std::string>{"\t", ""},
                                     {"\n", ""},
                                     {"\x1F", "%1F"},
                                     {"\x7F", "%7F"},
                                     {"\xFF", "%EF%BF%BD"}}) {
      EXPECT_EQ(parse_ok("https://h/" + input_run + byte + "d").pathname(),
                "/" + input_run + kept + "d");
    }
  }

  std::string path, expected_path;
  while (path.size() < 200'000) {
    path += "/segment%41 \xC3\xA9";
    expected_path += "/segment%41%20%C3%A9";
  }
  std::string host;
  while (host.size() < 8'000) host += "Label-0123.";
  const Url url = parse_ok("https://" + host + "example.com" + path + "?" + path + "#" + path);
  // Compared as booleans: a failure would print hundreds of kilobytes.
  EXPECT_TRUE(url.pathname() == expected_path);
  EXPECT_TRUE(url.query() == expected_path);
  EXPECT_TRUE(url.fragment() == expected_path);
  EXPECT_EQ(url.hostname().size(), host.size() + 11);
  EXPECT_EQ(url.hostname().substr(0, 11), "label-0123.");
}

TEST(Url, OriginOfBlobAndOpaqueUrls) {
  EXPECT_EQ(parse_ok("blob:https://a.example:443/uuid").origin(), "https://a.example");
  EXPECT_EQ(parse_ok("blob:file:///uuid").origin(), "null");
  EXPECT_EQ(parse_ok("blob:not a url").origin(), "null");
  EXPECT_EQ(parse_ok("file:///x").origin(), "null");
  EXPECT_EQ(parse_ok("data:,x").origin(), "null");
}

}  // namespace
