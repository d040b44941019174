// The web-platform-tests conformance data of the URL Pattern Standard, run the way the
// project's own harness (urlpattern.any.js) reads it.
//
// Left out, because our patterns have no base URLs: entries whose pattern carries a base URL (a
// second constructor argument or a "baseURL" member); and for the remaining patterns, the match
// checks of inputs that are relative to a base URL (a second input, or a "baseURL" member), so
// only the compiled pattern strings of those entries are checked. Entries that pass options
// ({"ignoreCase": true}) are left out too: our patterns always match case-sensitively.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "web/url_pattern.h"

namespace {

using nlohmann::json;

constexpr const char* kComponents[] = {"protocol", "username", "password", "hostname",
                                       "port",     "pathname", "search",   "hash"};

// Entries that need what ECMAScript's regular expressions have and ICU's lack, by index, with the
// reason. None so far.
const std::map<std::size_t, std::string> kIcuLimitations = {};

// JavaScript reads the data's lone UTF-16 surrogates as U+FFFD when it converts them to
// USVString; nlohmann::json refuses them, so they are replaced before parsing.
std::string replace_lone_surrogates(const std::string& text) {
  auto surrogate_at = [&](std::size_t i) -> int {  // 1 high, 2 low, 0 neither
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return 0;
    const unsigned value = std::stoul(text.substr(i + 2, 4), nullptr, 16);
    if (value >= 0xD800 && value <= 0xDBFF) return 1;
    if (value >= 0xDC00 && value <= 0xDFFF) return 2;
    return 0;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    const int kind = surrogate_at(i);
    if (kind == 1 && surrogate_at(i + 6) == 2) {
      out += text.substr(i, 12);
      i += 11;
    } else if (kind != 0) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out += text.substr(i, 2);  // keeps "\\" pairs together
      ++i;
    }
  }
  return out;
}

constexpr const char* kDataFile = WPT_DIR "/urlpatterntestdata.json";

// The data as read, or why it could not be read. The entries are listed while the test binary
// starts, so a missing or broken file must not throw there; DataFile reports it instead.
struct Data {
  json entries = json::array();
  std::string problem;
};

const Data& data() {
  static const Data read = [] {
    Data result;
    std::ifstream file(kDataFile);
    if (!file) {
      result.problem = std::string("cannot open ") + kDataFile;
      return result;
    }
    std::stringstream text;
    text << file.rdbuf();
    json parsed = json::parse(replace_lone_surrogates(text.str()), nullptr, false);
    if (!parsed.is_array()) {
      result.problem = std::string(kDataFile) + " is not a JSON array of entries";
      return result;
    }
    result.entries = std::move(parsed);
    return result;
  }();
  return read;
}

const json& entries() { return data().entries; }

TEST(UrlPatternWptData, DataFile) { EXPECT_EQ(data().problem, "") << "the conformance data"; }

bool pattern_has_base_url_or_options(const json& entry) {
  const json& pattern = entry["pattern"];
  if (pattern.size() > 1) return true;
  return !pattern.empty() && pattern[0].is_object() && pattern[0].contains("baseURL");
}

bool inputs_are_relative(const json& entry) {
  if (!entry.contains("inputs")) return false;
  const json& inputs = entry["inputs"];
  if (inputs.size() > 1) return true;
  return !inputs.empty() && inputs[0].is_object() && inputs[0].contains("baseURL");
}

web::UrlPatternInit init_of(const json& object) {
  web::UrlPatternInit init;
  std::optional<std::string>* members[] = {&init.protocol, &init.username, &init.password,
                                           &init.hostname, &init.port,     &init.pathname,
                                           &init.search,   &init.hash};
  for (std::size_t i = 0; i < std::size(kComponents); ++i) {
    if (object.contains(kComponents[i])) *members[i] = object[kComponents[i]].get<std::string>();
  }
  return init;
}

std::string_view pattern_string(const web::UrlPattern& pattern, std::size_t component) {
  switch (component) {
    case 0:
      return pattern.protocol();
    case 1:
      return pattern.username();
    case 2:
      return pattern.password();
    case 3:
      return pattern.hostname();
    case 4:
      return pattern.port();
    case 5:
      return pattern.pathname();
    case 6:
      return pattern.search();
    default:
      return pattern.hash();
  }
}

const web::UrlPatternComponentResult& component_result(const web::UrlPatternResult& result,
                                                       std::size_t component) {
  const web::UrlPatternComponentResult* members[] = {
      &result.protocol, &result.username, &result.password, &result.hostname,
      &result.port,     &result.pathname, &result.search,   &result.hash};
  return *members[component];
}

bool exactly_empty(const json& entry, std::string_view component) {
  if (!entry.contains("exactly_empty_components")) return false;
  for (const json& name : entry["exactly_empty_components"]) {
    if (name.get<std::string>() == component) return true;
  }
  return false;
}

// The harness's default for a pattern string that the entry does not spell out: the pattern's
// own member, "*" when a less specific member is given, else "*" (or "" where listed as empty).
std::string expected_pattern_string(const json& entry, std::size_t component) {
  const std::string name = kComponents[component];
  if (entry.contains("expected_obj") && entry["expected_obj"].is_object() &&
      entry["expected_obj"].contains(name)) {
    return entry["expected_obj"][name].get<std::string>();
  }
  if (exactly_empty(entry, name)) return "";
  const json& pattern = entry["pattern"];
  if (!pattern.empty() && pattern[0].is_object()) {
    const json& init = pattern[0];
    if (init.contains(name) && !init[name].get<std::string>().empty()) {
      return init[name].get<std::string>();
    }
  }
  return "*";
}

using GroupMap = std::map<std::string, std::optional<std::string>>;

class UrlPatternWpt : public testing::TestWithParam<std::size_t> {};

TEST_P(UrlPatternWpt, Entry) {
  const json& entry = entries()[GetParam()];
  SCOPED_TRACE(entry.dump());
  if (auto limitation = kIcuLimitations.find(GetParam()); limitation != kIcuLimitations.end()) {
    GTEST_SKIP() << limitation->second;
  }
  const json& pattern_args = entry["pattern"];
  std::expected<web::UrlPattern, web::Error> pattern =
      pattern_args.empty()      ? web::UrlPattern::compile(web::UrlPatternInit{})
      : pattern_args[0].is_string() ? web::UrlPattern::compile(pattern_args[0].get<std::string>())
                                    : web::UrlPattern::compile(init_of(pattern_args[0]));
  if (entry.contains("expected_obj") && entry["expected_obj"] == "error") {
    EXPECT_FALSE(pattern.has_value());
    return;
  }
  ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
  for (std::size_t c = 0; c < std::size(kComponents); ++c) {
    EXPECT_EQ(pattern_string(*pattern, c), expected_pattern_string(entry, c)) << kComponents[c];
  }
  if (inputs_are_relative(entry) || !entry.contains("expected_match")) return;

  const json& inputs = entry["inputs"];
  std::optional<web::UrlPatternResult> result;
  bool tested;
  if (!inputs.empty() && inputs[0].is_string()) {
    const std::string url = inputs[0].get<std::string>();
    tested = pattern->test(url);
    result = pattern->exec(url);
  } else {
    const web::UrlPatternInit input = inputs.empty() ? web::UrlPatternInit{} : init_of(inputs[0]);
    tested = pattern->test(input);
    result = pattern->exec(input);
  }
  const json& expected = entry["expected_match"];
  EXPECT_EQ(tested, !expected.is_null());
  ASSERT_EQ(result.has_value(), !expected.is_null());
  if (!result) return;
  for (std::size_t c = 0; c < std::size(kComponents); ++c) {
    const std::string name = kComponents[c];
    std::string expected_input;
    GroupMap expected_groups;
    if (expected.contains(name)) {
      expected_input = expected[name]["input"].get<std::string>();
      for (const auto& [group, value] : expected[name]["groups"].items()) {
        expected_groups[group] =
            value.is_null() ? std::nullopt : std::optional(value.get<std::string>());
      }
    } else if (!exactly_empty(entry, name)) {
      // An unlisted component held the default "*" and matched "" as group "0".
      expected_groups["0"] = "";
    }
    const web::UrlPatternComponentResult& actual = component_result(*result, c);
    EXPECT_EQ(actual.input, expected_input) << name;
    const GroupMap actual_groups(actual.groups.begin(), actual.groups.end());
    EXPECT_EQ(actual_groups, expected_groups) << name;
  }
}

std::vector<std::size_t> entries_without_base_url() {
  std::vector<std::size_t> indexes;
  for (std::size_t i = 0; i < entries().size(); ++i) {
    if (!pattern_has_base_url_or_options(entries()[i])) indexes.push_back(i);
  }
  return indexes;
}

// Without readable data there are no entries; DataFile says why.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(UrlPatternWpt);
INSTANTIATE_TEST_SUITE_P(Data, UrlPatternWpt, testing::ValuesIn(entries_without_base_url()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return "entry" + std::to_string(info.param);
                         });

}  // namespace
