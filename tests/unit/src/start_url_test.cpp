#include <gtest/gtest.h>

#include <map>

#include "start_url.h"

namespace torvale {
namespace {

constexpr const char* kDefault = "https://app.kelmora.com";

struct ConfigCase {
  const char* name;
  std::string text;
  std::optional<std::string> expected;
};

std::ostream& operator<<(std::ostream& out, const ConfigCase& c) { return out << c.name; }

class ConfigFile : public testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigFile, GivesTheFirstUsableValue) {
  EXPECT_EQ(start_url_from_config(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigFile,
    testing::Values(
        ConfigCase{"comment_empty_value_blank_key_then_proper",
                   "# TORVALE_URL=https://commented.example\nTORVALE_URL=\n"
                   "TORVALE_URL =https://blank-before-equals.example\n"
                   "TORVALE_URL=https://proper.example\n",
                   "https://proper.example"},
        ConfigCase{"first_of_two_wins", "TORVALE_URL=https://one.example\nTORVALE_URL=https://two.example",
                   "https://one.example"},
        ConfigCase{"hash_after_value_is_part_of_it", "TORVALE_URL=https://a.example/#x # note",
                   "https://a.example/#x # note"},
        ConfigCase{"single_inside_double", "TORVALE_URL=\"'https://a.example'\"", "https://a.example"},
        ConfigCase{"double_inside_single_keeps_double", "TORVALE_URL='\"https://a.example\"'",
                   "\"https://a.example\""},
        ConfigCase{"blanks_inside_quotes_stay", "TORVALE_URL=\" https://a.example \"",
                   " https://a.example "},
        ConfigCase{"crlf_lines", "# c\r\nTORVALE_URL=https://a.example\r\nX=1\r\n", "https://a.example"},
        ConfigCase{"indented_line_and_unicode_blanks", "  \xE3\x80\x80TORVALE_URL= https://a.example\xC2\xA0\n",
                   "https://a.example"},
        ConfigCase{"key_is_case_sensitive", "torvale_url=https://a.example\n", std::nullopt},
        ConfigCase{"only_quotes_is_empty", "TORVALE_URL=\"\"\nTORVALE_URL=''", std::nullopt},
        ConfigCase{"empty_file", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

StartUrlSources sources(std::optional<std::string> env, std::optional<std::string> home,
                        std::map<std::string, std::string> files = {}) {
  return {std::move(env), std::move(home),
          [files = std::move(files)](const std::string& path) -> std::optional<std::string> {
            auto it = files.find(path);
            if (it == files.end()) return std::nullopt;
            return it->second;
          },
          kDefault};
}

TEST(ResolveStartUrl, EnvironmentTrimmedOfUnicodeWhiteSpaceWins) {
  auto s = sources("\t\xE2\x80\x83https://env.example \n", "/home/u",
                   {{"/home/u/.config/torvale/config", "TORVALE_URL=https://file.example"}});
  EXPECT_EQ(resolve_start_url(s), "https://env.example");
}

TEST(ResolveStartUrl, UnusableEnvironmentFallsThroughToTheFile) {
  const std::map<std::string, std::string> files{
      {"/home/u/.config/torvale/config", "TORVALE_URL=https://file.example"}};
  for (const std::optional<std::string>& env :
       {std::optional<std::string>{}, std::optional<std::string>{""},
        std::optional<std::string>{"  \t "}, std::optional<std::string>{"https://\xFF.example"}}) {
    EXPECT_EQ(resolve_start_url(sources(env, "/home/u", files)), "https://file.example");
  }
}

TEST(ResolveStartUrl, HomeJoinsWithOneSlash) {
  const std::string text = "TORVALE_URL=https://file.example";
  EXPECT_EQ(resolve_start_url(sources({}, "/home/u/", {{"/home/u/.config/torvale/config", text}})),
            "https://file.example");
  // An empty HOME names the file relative to the working folder.
  EXPECT_EQ(resolve_start_url(sources({}, "", {{".config/torvale/config", text}})),
            "https://file.example");
}

TEST(ResolveStartUrl, DefaultWithoutHomeOrUsableFile) {
  EXPECT_EQ(resolve_start_url(sources({}, std::nullopt,
                                      {{"/.config/torvale/config", "TORVALE_URL=https://x"}})),
            kDefault);
  EXPECT_EQ(resolve_start_url(sources({}, "/home/u")), kDefault);
  // One invalid byte anywhere makes the whole file unusable.
  EXPECT_EQ(resolve_start_url(sources(
                {}, "/home/u",
                {{"/home/u/.config/torvale/config", "TORVALE_URL=https://file.example\n# \xC0\xAF\n"}})),
            kDefault);
}

TEST(ResolveStartUrl, AnyNonEmptyTextIsTakenUnchecked) {
  EXPECT_EQ(resolve_start_url(sources("not a url", std::nullopt)), "not a url");
}

}  // namespace
}  // namespace torvale
