#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "client_paths.h"
#include "last_url.h"

namespace torvale {
namespace {

namespace fs = std::filesystem;

// A home folder of the test's own; HOME is put back afterwards.
class LastUrlFile : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
    char pattern[] = "/tmp/last-url-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_home_) {
      setenv("HOME", saved_home_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    fs::remove_all(home_);
  }

  fs::path file() const { return home_ / ".config/torvale/last_url"; }
  std::optional<std::string> content() const {
    std::ifstream in(file(), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string& text) const {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << text;
  }

  fs::path home_;
  std::optional<std::string> saved_home_;
};

TEST_F(LastUrlFile, WritesTheAddressAsHandedWithALineFeedIntoNewFolders) {
  persist_last_url("HTTPS://App.Example:443/a b?q#f");
  EXPECT_EQ(content(), "HTTPS://App.Example:443/a b?q#f\n");
  persist_last_url("http://127.0.0.1:8080/next");
  EXPECT_EQ(content(), "http://127.0.0.1:8080/next\n");
  EXPECT_EQ(read_last_url_file(), "http://127.0.0.1:8080/next\n");
  // Written beside itself and renamed: nothing else is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(file().parent_path())) {
    names.push_back(entry.path().filename());
  }
  EXPECT_EQ(names, std::vector<std::string>{"last_url"});
}

TEST_F(LastUrlFile, CreatesTheFileWithMode0666BeforeTheUmask) {
  mode_t old = umask(027);
  persist_last_url("https://a.example/");
  umask(old);
  struct stat info {};
  ASSERT_EQ(stat(file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(LastUrlFile, LeavesTheFileAloneForAnythingButHttpAndHttps) {
  write("https://kept.example/\n");
  for (const char* text : {"file:///etc/passwd", "mailto:a@b.example", "ws://localhost/",
                           "javascript:alert(1)", "not a url", ""}) {
    persist_last_url(text);
    EXPECT_EQ(content(), "https://kept.example/\n") << text;
  }
}

TEST_F(LastUrlFile, WithHomeUnsetThereIsNoFileToReadOrWrite) {
  unsetenv("HOME");
  EXPECT_EQ(last_url_path(), std::nullopt);
  EXPECT_EQ(read_last_url_file(), std::nullopt);
  persist_last_url("https://a.example/");
  EXPECT_TRUE(fs::is_empty(home_));
}

TEST_F(LastUrlFile, MissingFileReadsAsNothing) { EXPECT_EQ(read_last_url_file(), std::nullopt); }

TEST_F(LastUrlFile, PathJoinsHomeWithOneSlash) {
  for (auto [home, path] : {std::pair{"/home/u", "/home/u/.config/torvale/last_url"},
                            std::pair{"/home/u/", "/home/u/.config/torvale/last_url"},
                            std::pair{"", ".config/torvale/last_url"}}) {
    setenv("HOME", home, 1);
    EXPECT_EQ(last_url_path(), path) << home;
  }
}

}  // namespace
}  // namespace torvale
