#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ranges>

#include "client_paths.h"
#include "shell/paths.h"

namespace torvale {
namespace {

// Sets or unsets environment variables for one test and restores them afterwards.
class ScopedEnv {
 public:
  void set(const char* name, std::optional<std::string> value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) setenv(name, value->c_str(), 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : std::views::reverse(saved_)) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct FolderCase {
  const char* name;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const FolderCase& c) { return out << c.name; }

class DataFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(DataFolder, FollowsTheXdgRules) {
  ScopedEnv env;
  env.set("XDG_DATA_HOME", GetParam().xdg_data_home);
  env.set("HOME", GetParam().home);
  EXPECT_EQ(webview_data_folder(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataFolder,
    testing::Values(
        FolderCase{"absolute_xdg", "/x/data", "/home/u", "/x/data/com.kelmora.torvale/webview"},
        FolderCase{"relative_xdg_ignored", "rel/data", "/home/u",
                   "/home/u/.local/share/com.kelmora.torvale/webview"},
        FolderCase{"home_with_slash", std::nullopt, "/home/u/",
                   "/home/u/.local/share/com.kelmora.torvale/webview"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty HOME is no folder: every folder lookup goes to the user database's home instead, as
// it does when HOME is unset.
TEST(HomeFolder, EmptyOrUnsetHomeMeansTheUserDatabasesHome) {
  const std::string user_home = shell::user_database_home().value();
  for (const std::optional<std::string>& home :
       {std::optional<std::string>(""), std::optional<std::string>()}) {
    ScopedEnv env;
    env.set("HOME", home);
    env.set("XDG_DATA_HOME", std::nullopt);
    env.set("XDG_CONFIG_HOME", std::nullopt);
    const char* which = home ? "HOME empty" : "HOME unset";
    EXPECT_EQ(shell::home_dir(), user_home) << which;
    EXPECT_EQ(shell::app_config_dir("com.kelmora.torvale"),
              user_home + "/.config/com.kelmora.torvale") << which;
    EXPECT_EQ(webview_data_folder(), user_home + "/.local/share/com.kelmora.torvale/webview")
        << which;
  }
  ScopedEnv env;
  env.set("HOME", "/home/u");
  EXPECT_EQ(shell::home_dir(), "/home/u");
}

struct HomePathCase {
  const char* name;
  std::optional<std::string> home;
  std::string config;
  std::optional<std::string> last_url;
  std::string downloads;
};

std::ostream& operator<<(std::ostream& out, const HomePathCase& c) { return out << c.name; }

class ClientPaths : public testing::TestWithParam<HomePathCase> {};

// The client's own files take HOME as it is set: an empty one gives paths relative to the working
// folder, never the user database's home.
TEST_P(ClientPaths, JoinHomeAsItIsSet) {
  ScopedEnv env;
  env.set("HOME", GetParam().home);
  ASSERT_EQ(shell::home_as_set(), GetParam().home);
  if (GetParam().home) {
    EXPECT_EQ(config_file_path(*GetParam().home), GetParam().config);
  }
  EXPECT_EQ(last_url_path(), GetParam().last_url);
  EXPECT_EQ(downloads_folder(), GetParam().downloads);
}

INSTANTIATE_TEST_SUITE_P(
    Homes, ClientPaths,
    testing::Values(
        HomePathCase{"plain", "/home/u", "/home/u/.config/torvale/config",
                     "/home/u/.config/torvale/last_url", "/home/u/Downloads"},
        HomePathCase{"with_slash", "/home/u/", "/home/u/.config/torvale/config",
                     "/home/u/.config/torvale/last_url", "/home/u/Downloads"},
        HomePathCase{"empty", "", ".config/torvale/config", ".config/torvale/last_url",
                     "Downloads"},
        HomePathCase{"unset", std::nullopt, "", std::nullopt, "."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CreateDirAll, ReportsTheOperatingSystemError) {
  auto base = std::filesystem::temp_directory_path() / ("torvale-mk-" + std::to_string(getpid()));
  std::filesystem::create_directories(base);
  std::ofstream(base / "file") << "x";

  EXPECT_TRUE(shell::create_dir_all((base / "a/b/c").string()));
  EXPECT_TRUE(std::filesystem::is_directory(base / "a/b/c"));
  EXPECT_TRUE(shell::create_dir_all((base / "a/b/c").string())) << "existing folder";

  auto blocked = shell::create_dir_all((base / "file/webview").string());
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message, "Not a directory (os error 20)");
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace torvale
