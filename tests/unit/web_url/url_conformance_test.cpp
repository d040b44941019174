// The web-platform-tests conformance data of the URL Standard, every case of it.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <map>
#include <string>

#include "web/url.h"

namespace {

nlohmann::json load(const std::string& name) {
  std::ifstream file(std::string(WPT_DIR) + "/" + name);
  if (!file) {
    ADD_FAILURE() << "cannot open " << name << " in " << WPT_DIR;
    return nlohmann::json::array();
  }
  return nlohmann::json::parse(file);
}

// Cases whose expected results come from the IDNA mapping table of Unicode 15.1 or later, while
// ICU 72 carries that of Unicode 15.0. Input as it appears in the data, and why it differs.
const std::map<std::string, std::string> newer_unicode_than_icu = {
    {"look\u180Eout.net", "U+180E is disallowed in ICU 72's table; Unicode 15.1 ignores it"},
    {"look\u206Bout.net", "U+206B is disallowed in ICU 72's table; Unicode 15.1 ignores it"},
    {"\u04C0.com", "U+04C0 is disallowed in ICU 72's table; Unicode 15.1 maps it to U+04CF"},
    {"\U0002F868.com", "U+2F868 is disallowed in ICU 72's table; Unicode 15.1 maps it to U+36FC"},
    {"\u2183.com", "U+2183 is disallowed in ICU 72's table; Unicode 15.1 maps it to U+2184"},
    {"\u1E9E.com", "ICU 72's table maps U+1E9E to \"ss\"; Unicode 15.1 maps it to U+00DF"},
    {"\u1E9E.foo.com", "ICU 72's table maps U+1E9E to \"ss\"; Unicode 15.1 maps it to U+00DF"},
};

std::string component(const std::expected<web::Url, web::Error>& url, const std::string& name) {
  if (name == "href") return url->href();
  if (name == "protocol") return url->protocol();
  if (name == "username") return std::string(url->username());
  if (name == "password") return std::string(url->password());
  if (name == "host") return url->host_and_port();
  if (name == "hostname") return url->hostname();
  if (name == "port") return url->port_text();
  if (name == "pathname") return std::string(url->pathname());
  if (name == "search") return url->search();
  if (name == "hash") return url->hash();
  if (name == "origin") return url->origin();
  ADD_FAILURE() << "unknown component " << name;
  return {};
}

TEST(UrlConformance, EveryCaseOfUrlTestData) {
  const auto cases = load("urltestdata.json");
  ASSERT_FALSE(cases.empty());
  for (const auto& test : cases) {
    if (!test.is_object()) continue;  // the data's comments
    const std::string input = test["input"];
    SCOPED_TRACE("input: " + input +
                 (test["base"].is_null() ? "" : "  base: " + test["base"].get<std::string>()));

    std::optional<std::expected<web::Url, web::Error>> base;
    if (!test["base"].is_null()) {
      base = web::Url::parse(test["base"].get<std::string>());
    }
    const bool failure = test.value("failure", false);
    if (base && !*base) {
      EXPECT_TRUE(failure) << "the base does not parse: " << (*base).error().message;
      continue;
    }
    const auto url = web::Url::parse(input, base ? &**base : nullptr);
    if (failure) {
      EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
      if (!url) {
        EXPECT_FALSE(url.error().message.empty());
      }
      continue;
    }
    if (!url) {
      ADD_FAILURE() << "does not parse: " << url.error().message;
      continue;
    }
    for (const char* name : {"href", "protocol", "username", "password", "host", "hostname",
                             "port", "pathname", "search", "hash", "origin"}) {
      if (!test.contains(name)) continue;
      EXPECT_EQ(component(url, name), test[name].get<std::string>()) << name;
    }
  }
}

// Whether the URL parser, the hostname canonicaliser and domain_to_ascii all give output, or
// all fail when output is null; the first difference goes to *difference.
bool matches_to_ascii_case(const std::string& input, const nlohmann::json& output,
                           std::string* difference) {
  const auto url = web::Url::parse("https://" + input + "/x");
  const auto hostname = web::canonical::hostname(input);
  const auto ascii = web::domain_to_ascii(input);
  auto describe = [](const auto& result) {
    return result ? "\"" + std::string(*result) + "\"" : "failure (" + result.error().message + ")";
  };
  const std::string expected = output.is_null() ? "failure" : "\"" + output.get<std::string>() + "\"";
  auto check = [&](const char* what, bool ok, const std::string& got) {
    if (!ok && difference->empty()) *difference = std::string(what) + " gives " + got + ", not " + expected;
    return ok;
  };
  if (output.is_null()) {
    return check("Url::parse", !url, url ? url->href() : "") &
           check("canonical::hostname", !hostname, describe(hostname)) &
           check("domain_to_ascii", !ascii, describe(ascii));
  }
  const std::string want = output;
  return check("Url::parse", url && url->hostname() == want && url->pathname() == "/x",
               url ? url->href() : "failure (" + url.error().message + ")") &
         check("canonical::hostname", hostname && *hostname == want, describe(hostname)) &
         check("domain_to_ascii", ascii && *ascii == want, describe(ascii));
}

TEST(UrlConformance, EveryCaseOfToAsciiData) {
  const auto cases = load("toascii.json");
  ASSERT_FALSE(cases.empty());
  for (const auto& test : cases) {
    if (!test.is_object()) continue;
    const std::string input = test["input"];
    std::string difference;
    const bool matches = matches_to_ascii_case(input, test["output"], &difference);
    if (const auto known = newer_unicode_than_icu.find(input); known != newer_unicode_than_icu.end()) {
      // Listed cases still run, so that the list cannot outlive the ICU it describes.
      EXPECT_FALSE(matches) << input << " now passes; drop it from the list (" << known->second
                            << ")";
      continue;
    }
    EXPECT_TRUE(matches) << input << ": " << difference;
  }
}

}  // namespace
