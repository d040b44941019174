#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "shell/paths.h"

namespace shell {
namespace {

TEST(JoinPath, PutsOneSlashBetween) {
  struct Case {
    std::string_view base, rel, joined;
  };
  for (const auto& [base, rel, joined] : {
           Case{"/home/u", "Downloads", "/home/u/Downloads"},
           Case{"/home/u/", "Downloads", "/home/u/Downloads"},
           Case{"", ".config/x", ".config/x"},  // an empty HOME as set stays relative
           Case{"/", "tmp", "/tmp"},
           Case{"/home/u", "", "/home/u"},
       }) {
    EXPECT_EQ(join_path(base, rel), joined) << base << " + " << rel;
  }
}

EnvLookup fixed_env(std::map<std::string, std::string, std::less<>> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// The two home rules side by side: only home_dir and the XDG folders built on it pass over an
// empty HOME.
TEST(HomeRules, AnEmptyHomeIsKeptAsSetAndPassedOverByTheXdgFolders) {
  const std::string user_home = user_database_home().value();
  auto empty = fixed_env({{"HOME", ""}});
  EXPECT_EQ(home_as_set(empty), "");
  EXPECT_EQ(home_dir(empty), user_home);
  EXPECT_EQ(xdg_base_dir("XDG_CONFIG_HOME", ".config", empty), user_home + "/.config");

  auto unset = fixed_env({});
  EXPECT_EQ(home_as_set(unset), std::nullopt);
  EXPECT_EQ(home_dir(unset), user_home);

  auto set = fixed_env({{"HOME", "/home/u"}, {"XDG_DATA_HOME", "relative/data"}});
  EXPECT_EQ(home_as_set(set), "/home/u");
  EXPECT_EQ(home_dir(set), "/home/u");
  // A relative XDG value is invalid and counts as unset.
  EXPECT_EQ(xdg_base_dir("XDG_DATA_HOME", ".local/share", set), "/home/u/.local/share");
  auto absolute = fixed_env({{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/x/data"}});
  EXPECT_EQ(xdg_base_dir("XDG_DATA_HOME", ".local/share", absolute), "/x/data");
}

}  // namespace
}  // namespace shell
