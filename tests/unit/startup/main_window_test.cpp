#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "main_window.h"
#include "shell/paths.h"

namespace torvale {
namespace {

// Sets or unsets environment variables for one test and restores them afterwards.
class ScopedEnv {
 public:
  void set(const char* name, std::optional<std::string> value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) setenv(name, value->c_str(), 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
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
