// The web-platform-tests conformance data of the URL Standard, every case of it.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "web/url.h"

namespace {

nlohmann::json load(const std::string& name) {
  std::ifstream file(std::string(WPT_DIR) + "/" + name);
  if (!file) {
    ADD_FAILURE() << "cannot open " << name << " in " << WPT_DIR;
    return nlohmann::json::array();
  }
  nlohmann::json parsed = nlohmann::json::parse(file, nullptr, false);
  if (!parsed.is_array()) {
    ADD_FAILURE() << name << " in " << WPT_DIR << " is not a JSON array of cases";
    return nlohmann::json::array();
  }
  return parsed;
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
    for (const char* name : {"href", "protocol", "username", "password", "host", "hostname", "port",
                             "pathname", "search", "hash", "origin"}) {
      if (!test.contains(name)) continue;
      EXPECT_EQ(component(url, name), test[name].get<std::string>()) << name;
    }
  }
}

// What the three ways into the domain parser make of one host: the URL parser (given the host
// in an https URL), the hostname canonicaliser and domain_to_ascii. nullopt stands for failure.
struct HostResults {
  std::optional<std::string> href, hostname, ascii;
};

std::optional<std::string> value_of(const std::expected<std::string, web::Error>& result) {
  return result ? std::optional<std::string>(*result) : std::nullopt;
}

HostResults host_results(const std::string& input) {
  HostResults results;
  if (const auto url = web::Url::parse("https://" + input + "/x")) results.href = url->href();
  results.hostname = value_of(web::canonical::hostname(input));
  results.ascii = value_of(web::domain_to_ascii(input));
  return results;
}

TEST(UrlConformance, EveryCaseOfToAsciiData) {
  const auto cases = load("toascii.json");
  ASSERT_FALSE(cases.empty());
  for (const auto& test : cases) {
    if (!test.is_object()) continue;
    const std::string input = test["input"];
    SCOPED_TRACE("input: " + input);
    std::optional<std::string> output, href;
    if (!test["output"].is_null()) {
      output = test["output"].get<std::string>();
      href = "https://" + *output + "/x";
    }
    const HostResults results = host_results(input);
    const bool matches =
        results.href == href && results.hostname == output && results.ascii == output;
    if (const auto known = newer_unicode_than_icu.find(input);
        known != newer_unicode_than_icu.end()) {
      // Listed cases still run, so that the list cannot outlive the ICU it describes.
      EXPECT_FALSE(matches) << "now passes; drop it from the list (" << known->second << ")";
      continue;
    }
    EXPECT_EQ(results.href, href);
    EXPECT_EQ(results.hostname, output);
    EXPECT_EQ(results.ascii, output);
  }
}

}  // namespace
