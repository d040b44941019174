// What the three readers of local files make of odd things in a file's place. Each must give its
// fallback at once: a FIFO or a device that is read like a file never ends, and an oversized file
// must not be taken in whole. A reader that blocks shows here as a test that never finishes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "last_url.h"
#include "plugins/window_state/window_state.h"
#include "shell/files.h"
#include "site_connection.h"
#include "start_url.h"

namespace {

namespace fs = std::filesystem;
using shell::small_file_limit;

// A good file's text with blanks after it up to one byte over the limit: readable but for its
// size, so only the cap turns it away.
std::string oversized(const std::string& good) {
  return good + std::string(small_file_limit + 1 - good.size(), ' ');
}

// What can stand where a reader expects its file.
struct Odd {
  const char* what;
  std::function<void(const fs::path&)> make;
};

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<Odd> odd_things(const std::string& good_text) {
  return {
      {"a FIFO that nobody writes to",
       [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"a device without end", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"a symbolic link loop",
       [](const fs::path& p) {
         fs::create_symlink(p.string() + ".other", p);
         fs::create_symlink(p, p.string() + ".other");
       }},
      {"a file one byte over the limit",
       [good_text](const fs::path& p) { write_bytes(p, oversized(good_text)); }},
      {"garbage",
       [](const fs::path& p) { write_bytes(p, std::string("\xff\xfe\x00{\"\x80 \x01\x00", 9)); }},
  };
}

// A home and a configuration folder of the test's own; the environment is put back afterwards.
class LocalFiles : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
    }
    char pattern[] = "/tmp/local-files-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      if (auto it = saved_.find(name); it != saved_.end()) {
        setenv(name, it->second.c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
    fs::remove_all(root_);
  }

  // A fresh home for one case, with the folder of the file made.
  fs::path fresh_home(int index, const fs::path& relative_file) {
    fs::path home = root_ / std::to_string(index);
    fs::create_directories((home / relative_file).parent_path());
    setenv("HOME", home.c_str(), 1);
    return home;
  }

  fs::path root_;
  std::map<std::string, std::string> saved_;
};

TEST_F(LocalFiles, TheConfigurationFileFallsBackToTheBuiltInSite) {
  const std::string good = "TORVALE_URL=https://configured.example\n";
  int index = 0;
  for (const auto& odd : odd_things(good)) {
    fs::path home = fresh_home(index++, ".config/torvale/config");
    odd.make(home / ".config/torvale/config");
    auto sources = torvale::process_start_url_sources();
    sources.torvale_url.reset();
    sources.home = home.string();
    sources.default_url = "https://built-in.example";
    EXPECT_EQ(torvale::resolve_start_url(sources), "https://built-in.example") << odd.what;
  }
  // The same reader takes a good file.
  fs::path home = fresh_home(index, ".config/torvale/config");
  write_bytes(home / ".config/torvale/config", good);
  auto sources = torvale::process_start_url_sources();
  sources.torvale_url.reset();
  sources.home = home.string();
  EXPECT_EQ(torvale::resolve_start_url(sources), "https://configured.example");
}

TEST_F(LocalFiles, TheLastAddressFileFallsBackToTheStartAddress) {
  const std::string start = "https://app.example.com/";
  const std::string good = "https://app.example.com/remembered\n";
  int index = 0;
  for (const auto& odd : odd_things(good)) {
    fs::path home = fresh_home(index++, ".config/torvale/last_url");
    odd.make(home / ".config/torvale/last_url");
    auto chosen = torvale::choose_target(torvale::StartAddress(start), torvale::read_last_url_file());
    ASSERT_TRUE(chosen) << odd.what;
    EXPECT_EQ(chosen->text, start) << odd.what;
  }
  fs::path home = fresh_home(index, ".config/torvale/last_url");
  write_bytes(home / ".config/torvale/last_url", good);
  EXPECT_EQ(torvale::read_last_url_file(), good);
}

using namespace shell::window_state;

const std::string good_state = format_state_table({{"main", {900, 700, 10, 20, 0, 0}}});

TEST_F(LocalFiles, TheWindowStateFileGivesAnEmptyTable) {
  int index = 0;
  for (const auto& odd : odd_things(good_state)) {
    fs::path file = root_ / ("state-" + std::to_string(index++));
    odd.make(file);
    EXPECT_TRUE(load_state_file(file.string()).empty()) << odd.what;
  }
  fs::path file = root_ / "good";
  write_bytes(file, good_state);
  EXPECT_EQ(load_state_file(file.string()).size(), 1u);
}

TEST_F(LocalFiles, WindowStateGeometryBeyondTheWindowSystemIsNoSavedState) {
  const WindowStateRecord fine{1280, 800, 0, 0, 0, 0};
  struct Case {
    const char* what;
    WindowStateRecord record;
  };
  const Case cases[] = {
      {"the largest sizes, fullscreen and maximized",
       {UINT32_MAX, UINT32_MAX, 0, 0, 0, 0, true, true, true, true}},
      {"a width one over the limit", {32768, 800, 0, 0, 0, 0}},
      {"a height one over the limit", {1280, 32768, 0, 0, 0, 0}},
      {"an x far out", {1280, 800, INT32_MAX, 0, 0, 0}},
      {"a y far out", {1280, 800, 0, INT32_MIN, 0, 0}},
      {"a previous x far out", {1280, 800, 0, 0, 40000, 0, true}},
      {"a previous y far out", {1280, 800, 0, 0, 0, -40000, true}},
  };
  for (const auto& c : cases) {
    fs::path file = root_ / "state.json";
    write_bytes(file, format_state_table({{"main", c.record}, {"other", fine}}));
    EXPECT_EQ(load_state_file(file.string()), (StateTable{{"other", fine}})) << c.what;
  }
  fs::path file = root_ / "state.json";
  const WindowStateRecord edge{32767, 32767, -32768, 32767, 32767, -32768};
  write_bytes(file, format_state_table({{"main", edge}}));
  EXPECT_EQ(load_state_file(file.string()), (StateTable{{"main", edge}}));
}

}  // namespace
