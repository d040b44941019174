// Url::parse first tries a one-pass reading of common absolute addresses and otherwise runs the
// full parser. Whatever the plain reading returns must be exactly what the full parser returns:
// every component, every offset, the host's kind. These tests hold the two side by side over
// the conformance data, inputs made to sit on each edge of what the plain reading takes, and
// random variations of ordinary addresses.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "url_internal.h"
#include "web/url.h"

namespace {

using web::Url;
using web::UrlBuilder;

std::string describe(const std::expected<Url, web::Error>& url) {
  if (!url) return "error: " + url.error().message;
  const auto host = url->host();
  std::string text = url->href();
  auto add = [&text](std::string_view name, std::string_view value) {
    text += "\n  ";
    text += name;
    text += "=";
    text += value;
  };
  add("scheme", url->scheme());
  add("username", url->username());
  add("password", url->password());
  add("host", host ? url->host_text() : "(none)");
  add("kind", host ? std::to_string(static_cast<int>(host->kind)) : "-");
  add("port", url->port() ? std::to_string(*url->port()) : "-");
  add("path", url->pathname());
  add("query", url->query() ? *url->query() : "(none)");
  add("fragment", url->fragment() ? *url->fragment() : "(none)");
  add("special", url->is_special() ? "yes" : "no");
  add("opaque", url->has_opaque_path() ? "yes" : "no");
  return text;
}

// Both readings of input, each described in full; they must be the same.
void expect_same(std::string_view input, const Url* base = nullptr) {
  const auto full = UrlBuilder::parse_full(input, base);
  EXPECT_EQ(describe(Url::parse(input, base)), describe(full)) << "input: " << input;
  if (const auto plain = UrlBuilder::parse_plain(input)) {
    EXPECT_EQ(describe(*plain), describe(full)) << "input: " << input;
  }
}

TEST(UrlPlainReading, TakesCommonAddressesAsTheFullParserReadsThem) {
  const char* const cases[] = {
      "https://example.com/",
      "https://example.com",
      "http://example.com?q=1",
      "http://example.com#top",
      "HTTPS://WWW.Example.COM/Path/To?Q=A#Frag",
      "https://example.com:443/",
      "http://example.com:0080/a",
      "http://example.com:/a",
      "https://example.com:8443/a",
      "ws://127.0.0.1:3000/socket",
      "wss://10.0.0.255/",
      "ftp://files.example.org/pub/a.tar.gz",
      "https://a.b.c.d.e.f/%7Euser/a%20b/?x=%41#%42",
      "https://xn--bcher-kva.de/",
      "https://a_b-c.example/!$&()*+,;=~/:@",
      "https://example.com/a/b/c/?#",
      "https://example.com//a//b",
      "https://example.com/...",
      "https://example.com/.a/..b/%2ex/%2",
      "https://example.com/a?b=c?d=/e#f#g?h",
      "http://localhost:65535/",
  };
  for (const char* input : cases) {
    SCOPED_TRACE(input);
    EXPECT_TRUE(UrlBuilder::parse_plain(input).has_value());
    expect_same(input);
  }
}

TEST(UrlPlainReading, LeavesEveryOtherFormToTheFullParser) {
  // Each sits just past an edge of the plain reading; the full parser's answer must come back.
  const char* const cases[] = {
      // schemes
      "file:///etc/hosts", "httpx://a/", "http:/a/", "http:a/", "http:\\\\a/", "http:///a/",
      "git://a/", "h ttp://a/", "1http://a/",
      // hosts
      "http://a@b/", "http://a:b@c/", "http://[::1]/", "http://%41.com/", "http://a%2eb/",
      "http://1.2.3.4./", "http://1.2.3/", "http://0x7f.0.0.1/", "http://01.2.3.4/",
      "http://1.2.3.256/", "http://1.2.3.4.5/", "http://example.0/", "http://example.1a/",
      "http://a..b/", "http://.a/", "http://a./", "http://\xC3\xBC.de/", "http://a\tb/",
      "http://a b/", "http:///", "http://:80/", "http://a^b/", "http://a|b/", "http://a<b/",
      // ports
      "http://a:65536/", "http://a:1x/", "http://a:80:80/", "http://a:-1/",
      // paths
      "http://a/./b", "http://a/../b", "http://a/b/..", "http://a/b/.", "http://a/%2e/b",
      "http://a/%2E%2e/b", "http://a/.%2E", "http://a\\b", "http://a/b\\c", "http://a/b c",
      "http://a/b\"c", "http://a/b<c", "http://a/{b}", "http://a/b^", "http://a/b`",
      "http://a/\x7f", "http://a/\xC3\xBC",
      // query and fragment
      "http://a/?b c", "http://a/?'", "http://a/?\"", "http://a/?<>", "http://a/#b c",
      "http://a/#`", "http://a/#\"", "http://a/?\xC3\xBC",
      // whitespace and controls that the parser strips or drops
      " http://a/", "http://a/ ", "http://a/\n", "\thttp://a/", "http://a/b\r\nc",
  };
  for (const char* input : cases) {
    SCOPED_TRACE(input);
    expect_same(input);
  }
}

TEST(UrlPlainReading, ReadsHostsThatNeedTheHostParserItself) {
  // IPv6 addresses, non-ASCII and percent-encoded domains and the other forms of an IPv4 address
  // go through the host parser without the full parser; the href is no longer the input copied.
  const char* const taken[] = {
      "https://[2001:DB8::1]:8080/a?b",
      "https://[::1]/",
      "https://[2001:db8:0:0:0:0:0:1]",
      "https://[::ffff:10.0.0.1]:443/x",
      "wss://[fe80::1ff:fe23:4567:890a]#f",
      "http://%41.com/",
      "http://0x7f.1/",
      "http://1.2.3/",
      "http://0300.0250.0.1/",
      "https://m\xC3\xBCnchen.de/x",
      "https://\xEF\xBC\xA5xample.com/",  // a full-width E
      "https://\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88:8443/",
      "https://fa\xC3\x9F.de?q",
  };
  for (const char* input : taken) {
    SCOPED_TRACE(input);
    EXPECT_TRUE(UrlBuilder::parse_plain(input).has_value());
    expect_same(input);
  }
  // Hosts the host parser refuses, and authorities that hold what the full parser must see first
  // (credentials, tabs, ill-formed UTF-8): its answer, and its reason, must come back.
  const char* const refused[] = {
      "https://[::1/",           "https://[::1]x/",       "https://[1::2::3]/",
      "https://[::1]:99999/",    "https://a%00b/",        "https://\xC3.de/",
      "https://a\xC3\xBC b/",    "https://a@[::1]/",      "https://a\tb\xC3\xBC/",
      "https://%zz\xC3\xBC/",    "https://1.2.3.256/",    "https://0x100000000/",
      "https://xn--a.\xC3\xBC/", "https://\xE2\x80\x8D/",
      // what follows a bracket or a run of non-ASCII bytes in the authority
      "https://[::1]@x/",        "https://[::1\t]/",     "https://[::1]\\x",
      "https://\xC3\xBC:pw@x/",  "https://\xC3\xBC\\x/", "https://\xC3\xBC%41/",
      "https://\xC3\xBC@x/",     "https://x.\xC3\xBC.1/",
  };
  for (const char* input : refused) {
    SCOPED_TRACE(input);
    expect_same(input);
  }
}

TEST(UrlPlainReading, HandsTheFullParserWhatItHasReadWhereItStops) {
  // Where the plain reading stops past the host, the full parser goes on from there with what it
  // has read; what comes after the stop (tabs and newlines to drop, ill-formed UTF-8, a trailing
  // space to trim, a dot segment, a query or fragment) must come out as from the start.
  const char* const cases[] = {
      // in the first segment, in a later one, in the last one before a query
      "https://a.example/b c",
      "https://a.example/x/y/b c/z",
      "https://A.Example:8080/x/b c?q#f",
      "https://a.example/x/%zz\\y",
      "https://a.example/x/b\\..\\c",
      // at a dot segment, first or later, with more after it
      "https://a.example/./b",
      "https://a.example/x/../y?q",
      "https://a.example/x/y/..",
      "https://a.example/b c/../..",
      "https://a.example/x/b c/../../..",
      "https://a.example/x/%2e%2E/y#f",
      // in the query, with and without a path, then a fragment
      "https://a.example?a b",
      "https://a.example/x?a b#c d",
      "https://a.example/x?q='1'#f",
      "wss://1.2.3.4:444?\xC3\xBC",
      "https://a.example/?a\tb\nc",
      // in the fragment
      "https://a.example#a b",
      "https://a.example/x?q#a`b",
      "https://a.example/x#\xFF\xFEz",
      // the stop is what the full parser trims or drops
      "https://a.example/x ",
      "https://a.example/x/ \t",
      "https://a.example?q \n ",
      "https://a.example/#f \x01",
      "https://a.example/x\ty",
      "https://a.example/x?\r\n",
      // ill-formed UTF-8 after the stop, in every part
      "https://a.example/\xC3",
      "https://a.example/x?\xE2\x82",
      "https://a.example/#\x80",
      "https://a.example/a b/\xF0\x9F\x98",
      // before the path: the host or the port, with what came before it already known
      "https://a.example\\x",
      "https://a.example:99999/",
      "https://a.example:8o/",
      "https:////a.example/",
      "https://\xC3\xBC.example/x y",
      "https://[::1]:8080/a b",
      "https://a@b.example/",
      "https://a.example /x",
      "https://1.2.3/x y",
  };
  const Url base = *Url::parse("https://base.example/dir/file?q#f");
  for (const char* input : cases) {
    SCOPED_TRACE(input);
    expect_same(input);
    expect_same(input, &base);
  }
}

TEST(UrlPlainReading, AgreesWithTheFullParserOnTheConformanceData) {
  std::ifstream file(std::string(WPT_DIR) + "/urltestdata.json");
  ASSERT_TRUE(file) << "cannot open urltestdata.json in " << WPT_DIR;
  const auto cases = nlohmann::json::parse(file, nullptr, false);
  ASSERT_TRUE(cases.is_array());
  for (const auto& test : cases) {
    if (!test.is_object()) continue;
    const std::string input = test["input"];
    std::optional<Url> base;
    if (test["base"].is_string()) {
      if (auto parsed = Url::parse(test["base"].get<std::string>())) base = std::move(*parsed);
    }
    expect_same(input, base ? &*base : nullptr);
    expect_same(input);
  }
}

TEST(UrlPlainReading, AgreesWithTheFullParserOnVariationsOfOrdinaryAddresses) {
  // Ordinary addresses with a few bytes replaced or put in, from an alphabet that holds every
  // byte the plain reading looks at.
  const std::string seeds[] = {
      "https://www.example.com/index.html",
      "http://dashboard.kelmora.com:8080/api/v2/users?page=2&sort=name#top",
      "https://192.168.1.20/a/b/c",
      "wss://127.0.0.1:443/socket?x",
      "ftp://files.example.org:21/pub/",
      "https://example.com",
      "https://[2001:db8::1]:8080/a?b#c",
      "http://[::ffff:10.0.0.1]/x",
      "https://b\xC3\xBCcher.example/a?b",
      "https://\xE6\x97\xA5\xE6\x9C\xAC.jp:8443/",
  };
  const std::string alphabet =
      std::string("./%2eE@:\\?#[] '\"<>`{}^|\t\n0189xX-AZaz~_") + "\x7f\x80\xC3\xBC" +
      std::string(1, '\0');
  std::mt19937 random(7);
  const Url base = *Url::parse("https://base.example/dir/file?q#f");
  for (int i = 0; i < 20'000; ++i) {
    std::string input = seeds[random() % std::size(seeds)];
    for (unsigned edits = 1 + random() % 3; edits > 0; --edits) {
      const std::size_t at = random() % (input.size() + 1);
      const char byte = alphabet[random() % alphabet.size()];
      if (random() % 2 && at < input.size())
        input[at] = byte;
      else
        input.insert(at, 1, byte);
    }
    expect_same(input, &base);
    if (HasFailure()) break;  // one input is enough to read
  }
}

}  // namespace
