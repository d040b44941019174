/*
 * Tests resolve_base_directory, which maps a folder name and an application id to a path through
 * an environment lookup. Each test gets its own temporary root holding a home folder, plus a
 * variable map that the fixture turns into an EnvLookup; tests edit the map before resolving.
 * Covered are the home-based defaults, absolute XDG variables overriding them, user folders read
 * from user-dirs.dirs, the user-database fallback when HOME is empty or unset, and refusal of
 * unknown names.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/path.h"
#include "shell/paths.h"

namespace shell::core {
namespace {

constexpr std::string_view id = "com.example.app";

class BaseDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name includes the process id and the test name, so concurrent runs and separate tests
    // never share a root. TearDown removes it.
    root_ = std::filesystem::temp_directory_path() /
            ("core-groups-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root_ / "home");
    vars_["HOME"] = home();
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string home() const { return (root_ / "home").string(); }
  std::string resolve(std::string_view name) const {
    auto dir = resolve_base_directory(name, id, env());
    // Failures become text starting with "error: ", so the tables can compare successes and
    // failures as plain strings.
    return dir ? *dir : "error: " + dir.error().message;
  }
  EnvLookup env() const {
    // Copies vars_ when env() runs. resolve calls env() each time, so a change to vars_ takes
    // effect at the next resolve.
    return [vars = vars_](std::string_view name) -> std::optional<std::string> {
      auto it = vars.find(std::string(name));
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }
  void write_user_dirs(const std::filesystem::path& config_dir, const std::string& text) {
    std::filesystem::create_directories(config_dir);
    std::ofstream(config_dir / "user-dirs.dirs") << text;
  }

  std::filesystem::path root_;
  std::map<std::string, std::string> vars_;
};

TEST_F(BaseDirectory, WithoutXdgVariablesTheHomeFolderHoldsEverything) {
  // App folders put the id under config, data and cache, and app-log adds logs under app-data.
  // temp defaults to /tmp, while runtime and download have no default and give an error.
  const std::pair<std::string_view, std::string> cases[] = {
      {"home", home()},
      {"config", home() + "/.config"},
      {"data", home() + "/.local/share"},
      {"local-data", home() + "/.local/share"},
      {"cache", home() + "/.cache"},
      {"font", home() + "/.local/share/fonts"},
      {"app-config", home() + "/.config/com.example.app"},
      {"app-data", home() + "/.local/share/com.example.app"},
      {"app-local-data", home() + "/.local/share/com.example.app"},
      {"app-cache", home() + "/.cache/com.example.app"},
      {"app-log", home() + "/.local/share/com.example.app/logs"},
      {"temp", "/tmp"},
      {"desktop", home() + "/Desktop"},
      {"runtime", "error: the runtime folder is not known here"},
      {"download", "error: the download folder is not known here"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(resolve(name), expected) << name;
}

// data keeps its trailing slash as given, but app-data joins without doubling it. The relative
// cache value is ignored, so cache keeps its home default.
TEST_F(BaseDirectory, AbsoluteXdgVariablesWinAndRelativeOnesAreIgnored) {
  vars_["XDG_CONFIG_HOME"] = "/x/config";
  vars_["XDG_DATA_HOME"] = "/x/data/";
  vars_["XDG_CACHE_HOME"] = "relative/cache";
  vars_["XDG_RUNTIME_DIR"] = "/run/user/1000";
  vars_["TMPDIR"] = "/var/tmp";
  const std::pair<std::string_view, std::string> cases[] = {
      {"config", "/x/config"},
      {"app-config", "/x/config/com.example.app"},
      {"data", "/x/data/"},
      {"app-data", "/x/data/com.example.app"},
      {"app-log", "/x/data/com.example.app/logs"},
      {"cache", home() + "/.cache"},
      {"app-cache", home() + "/.cache/com.example.app"},
      {"runtime", "/run/user/1000"},
      {"temp", "/var/tmp"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(resolve(name), expected) << name;
}

TEST_F(BaseDirectory, UserFoldersComeFromUserDirsInTheConfigurationFolder) {
  // A value is accepted when it is absolute or begins with $HOME, which is replaced by the home
  // folder. For a repeated key the later line counts, so Pictures wins over Old.
  write_user_dirs(root_ / "home/.config",
                  "# written by xdg-user-dirs-update\n"
                  "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                  "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"
                  "XDG_MUSIC_DIR=\"Music\"\n"  // neither absolute nor under $HOME: ignored
                  "XDG_PICTURES_DIR=\"$HOME/Old\"\n"
                  "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n"
                  "XDG_DESKTOP_DIR=\"$HOME\"\n");
  EXPECT_EQ(resolve("download"), home() + "/Downloads");
  EXPECT_EQ(resolve("document"), "/srv/docs");
  EXPECT_EQ(resolve("audio"), "error: the audio folder is not known here");
  EXPECT_EQ(resolve("picture"), home() + "/Pictures");
  EXPECT_EQ(resolve("desktop"), home());
  // The file has no videos line, so video has no folder.
  EXPECT_EQ(resolve("video"), "error: the video folder is not known here");

  // With XDG_CONFIG_HOME set, the file is looked for there and not in the home folder.
  vars_["XDG_CONFIG_HOME"] = (root_ / "elsewhere").string();
  write_user_dirs(root_ / "elsewhere", "XDG_VIDEOS_DIR=\"$HOME/Films\"\n");
  // Once XDG_CONFIG_HOME points elsewhere, only that file is read, so download from the first file
  // is no longer found.
  EXPECT_EQ(resolve("video"), home() + "/Films");
  EXPECT_EQ(resolve("download"), "error: the download folder is not known here");
}

TEST_F(BaseDirectory, AnEmptyOrMissingHomeFallsBackToTheUserDatabase) {
  const std::string user_home = shell::user_database_home().value();
  for (const std::optional<std::string>& value : {std::optional<std::string>(""),
                                                  std::optional<std::string>()}) {
    // The first pass sets HOME to empty and the second removes it; both must give the same
    // folders.
    if (value) vars_["HOME"] = *value; else vars_.erase("HOME");
    const std::pair<std::string_view, std::string> cases[] = {
        {"home", user_home},
        {"config", user_home + "/.config"},
        {"cache", user_home + "/.cache"},
        {"app-data", user_home + "/.local/share/com.example.app"},
        {"app-config", user_home + "/.config/com.example.app"},
        {"app-cache", user_home + "/.cache/com.example.app"},
        {"desktop", user_home + "/Desktop"},
    };
    for (const auto& [name, expected] : cases) {
      EXPECT_EQ(resolve(name), expected) << name << (value ? " with HOME empty" : " without HOME");
    }
  }
}

TEST_F(BaseDirectory, UnknownNamesAreRefused) {
  EXPECT_FALSE(is_base_directory_name("resources"));
  EXPECT_FALSE(is_base_directory_name("AppData"));
  EXPECT_TRUE(is_base_directory_name("app-data"));
  EXPECT_EQ(resolve("AppData"), "error: unknown folder name `AppData`");
}

// process_environment reads the real process environment instead of a map, so the test sets and
// unsets variables through the C library first.
TEST(ProcessEnvironment, ReadsTheRealEnvironment) {
  ::setenv("CORE_GROUPS_TEST_VARIABLE", "/somewhere", 1);
  ::unsetenv("CORE_GROUPS_TEST_UNSET");
  auto env = process_environment();
  EXPECT_EQ(env("CORE_GROUPS_TEST_VARIABLE"), "/somewhere");
  EXPECT_EQ(env("CORE_GROUPS_TEST_UNSET"), std::nullopt);
}

}  // namespace
}  // namespace shell::core
