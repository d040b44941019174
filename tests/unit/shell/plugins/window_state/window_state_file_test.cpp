// The window-state file: its exact text, what the reader refuses, and the write beside the file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "plugins/window_state/window_state.h"
#include "shell/files.h"

namespace {

using namespace shell::window_state;
namespace fs = std::filesystem;

// A failed read yields the marker "(unreadable)", so a comparison against the expected file text
// fails with a visible value.
std::string read_text(const fs::path& path) {
  return shell::read_file(path.string()).value_or("(unreadable)");
}

// A fresh folder per test, removed afterwards.
class StateFileFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the string's buffer
    // must be writable and ends up holding the real name. A null return stops the test before
    // root_ is set.
    std::string pattern = (fs::temp_directory_path() / "window-state-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  // remove_all also clears the nested folders that tests create in place of files.
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

// Field order in each initializer is width, height, x, y, prev_x, prev_y, maximized, visible,
// decorated, fullscreen, the same as the key order in the written text below. The two records set
// opposite flags, so every flag's slot is checked.
const StateTable two_windows = {
    {"main", {1280, 800, -8, 24, 100, 120, false, true, true, false}},
    {"tools", {300, 200, 1930, 0, 1920, 0, true, false, false, true}},
};

TEST(StateFileFormat, WritesRecordsWithTheirKeysInOrderAndNoFinalLineFeed) {
  // Records follow in table order, are indented two spaces per level, and end with a closing brace
  // that has no line feed after it.
  EXPECT_EQ(format_state_table(two_windows),
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 1280,\n"
            "    \"height\": 800,\n"
            "    \"x\": -8,\n"
            "    \"y\": 24,\n"
            "    \"prev_x\": 100,\n"
            "    \"prev_y\": 120,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  },\n"
            "  \"tools\": {\n"
            "    \"width\": 300,\n"
            "    \"height\": 200,\n"
            "    \"x\": 1930,\n"
            "    \"y\": 0,\n"
            "    \"prev_x\": 1920,\n"
            "    \"prev_y\": 0,\n"
            "    \"maximized\": true,\n"
            "    \"visible\": false,\n"
            "    \"decorated\": false,\n"
            "    \"fullscreen\": true\n"
            "  }\n"
            "}");
  // An empty table is written as {} on a single line.
  EXPECT_EQ(format_state_table({}), "{}");
}

TEST(StateFileFormat, ReadsBackWhatItWritesAtTheLimitsOfEachField) {
  StateTable table = two_windows;
  // Each field is pushed to an extreme: the largest unsigned width, a zero height, and both ends
  // of the signed range for x and y. All of them must survive the write and the read exactly.
  table["edge"] = {UINT32_MAX, 0, INT32_MIN, INT32_MAX, -1, 0, true, true, true, true};
  auto read = parse_state_table(format_state_table(table));
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, table);
}

TEST(StateFileFormat, TakesKeysInAnyOrderAndIgnoresOthers) {
  // Duplicate keys inside an unknown value such as extra, and extra itself appearing twice, do not
  // fail the parse. The reader test below shows that a repeated known key does.
  auto read = parse_state_table(R"({"main": {
      "fullscreen": false, "decorated": true, "visible": true, "maximized": false,
      "prev_y": 2, "prev_x": 1, "y": 4, "x": 3, "height": 600, "width": 900,
      "extra": {"a": 1, "a": 2}, "extra": [1], "note": "kept out"}})");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, (StateTable{{"main", {900, 600, 3, 4, 1, 2, false, true, true, false}}}));
}

// Holds every field except fullscreen, so a case can append fullscreen, leave it out, or repeat a
// key after it.
constexpr const char* full_record =
    R"("width": 1, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6, "maximized": false, )"
    R"("visible": true, "decorated": true)";

TEST(StateFileReader, RefusesTheWholeFileForAnyFault) {
  const std::string rest = std::string(full_record);
  const std::string good = "\"main\": {" + rest + ", \"fullscreen\": false}";
  struct Case {
    const char* what;
    std::string text;
  };
  // One bad record, even beside a good one, fails the whole parse rather than being dropped. A
  // repeated known key fails even when both values are equal. 4294967296 is one past the unsigned
  // 32-bit width limit, and 2147483648 is one past the signed limit for x.
  const Case cases[] = {
      {"a record without fullscreen", "{" + good + ", \"b\": {" + rest + "}}"},
      {"a repeated key", "{\"main\": {" + rest + ", \"fullscreen\": false, \"x\": 3}}"},
      {"a repeated key, last value equal", "{\"main\": {\"width\": 1, " + rest + ", \"fullscreen\": false}}"},
      {"a string for a number", "{\"main\": {" + rest + ", \"fullscreen\": \"no\"}}"},
      {"a number for a boolean", "{\"main\": {" + rest + ", \"fullscreen\": 0}}"},
      {"a fraction", R"({"main": {"width": 1.5, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})"},
      {"a negative width", R"({"main": {"width": -1, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})"},
      {"a width beyond 32 bits", R"({"main": {"width": 4294967296, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})"},
      {"an x beyond 32 bits", R"({"main": {"width": 1, "height": 2, "x": 2147483648, "y": 4, "prev_x": 5, "prev_y": 6, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})"},
      {"null for a number", R"({"main": {"width": null, "height": 2, "x": 3, "y": 4, "prev_x": 5, "prev_y": 6, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})"},
      {"a record that is a list", "{" + good + ", \"b\": [1, 2]}"},
      {"a list at the top", "[{" + rest + ", \"fullscreen\": false}]"},
      {"broken JSON", "{" + good + ","},
      {"nothing at all", ""},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(parse_state_table(c.text)) << c.what << ": " << c.text;
  }
}

TEST_F(StateFileFolder, LoadGivesAnEmptyTableForAMissingOrMalformedFile) {
  // load_state_file reports no error: a missing file and a record lacking fullscreen both give an
  // empty table, while a well-formed file gives its records back.
  EXPECT_TRUE(load_state_file((root_ / "missing.json").string()).empty());

  fs::path file = root_ / "state.json";
  std::ofstream(file) << "{\"main\": {" << full_record << "}}";  // no fullscreen
  EXPECT_TRUE(load_state_file(file.string()).empty());

  std::ofstream(file, std::ios::trunc) << format_state_table(two_windows);
  EXPECT_EQ(load_state_file(file.string()), two_windows);
}

TEST_F(StateFileFolder, WriteCreatesTheFolderAndReplacesTheFileWholeWithNothingLeftBeside) {
  fs::path folder = root_ / "config" / "com.example.app";
  // The folder is passed apart from the file path. Neither level of it exists yet, so the write
  // must create both.
  StateFileLocation location{folder.string(), (folder / ".window-state.json").string()};
  ASSERT_TRUE(write_state_file(location, two_windows));
  EXPECT_EQ(read_text(location.path), format_state_table(two_windows));

  // A second write replaces the first whole. The listing afterwards shows the state file is the
  // only entry, so nothing used during the writes remains beside it.
  ASSERT_TRUE(write_state_file(location, {}));
  EXPECT_EQ(read_text(location.path), "{}");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{".window-state.json"});
}

TEST_F(StateFileFolder, AFailedWriteReportsTheSystemsErrorAndLeavesNoTemporaryFile) {
  // A folder stands where the file should go, so the final rename fails.
  fs::path folder = root_ / "app";
  // The inner folder keeps state.json non-empty, and the checks below confirm that it survives the
  // failed write untouched.
  fs::create_directories(folder / "state.json" / "inside");
  StateFileLocation location{folder.string(), (folder / "state.json").string()};
  auto failed = write_state_file(location, two_windows);
  ASSERT_FALSE(failed);
  // The message must carry the system error in the form "(os error ...)".
  EXPECT_NE(failed.error().message.find("(os error "), std::string::npos) << failed.error().message;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // The failed write leaves nothing new in the folder; only the blocking state.json remains.
  EXPECT_EQ(names, std::vector<std::string>{"state.json"});
  EXPECT_TRUE(fs::is_directory(folder / "state.json" / "inside"));

  // A plain file in the folder's place: the folder cannot be made.
  std::ofstream(root_ / "taken") << "x";
  // The folder path names a regular file, so the folder cannot be created and the write must
  // report failure.
  EXPECT_FALSE(write_state_file({(root_ / "taken").string(), (root_ / "taken" / "s.json").string()},
                                two_windows));
}

// The configuration folder: XDG_CONFIG_HOME only when absolute, else HOME's ".config".
TEST(StateFileLocation, LiesInTheIdentifiersConfigurationFolder) {
  // Both variables are saved so they can be put back. An unset XDG_CONFIG_HOME is remembered as
  // unset rather than as empty, because an empty value is itself one of the cases.
  std::string old_home = getenv("HOME") ? getenv("HOME") : "";
  const char* old_xdg = getenv("XDG_CONFIG_HOME");
  std::string saved_xdg = old_xdg ? old_xdg : "";

  setenv("HOME", "/home/someone", 1);
  setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
  auto absolute = locate_state_file("com.kelmora.torvale", ".window-state.json");
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  auto relative = locate_state_file("com.kelmora.torvale", ".window-state.json");
  // An empty XDG_CONFIG_HOME is treated like a relative one and falls back to HOME's .config.
  setenv("XDG_CONFIG_HOME", "", 1);
  auto empty = locate_state_file("com.kelmora.torvale", ".window-state.json");

  // The environment is restored before any assertion, because a failing ASSERT returns from the
  // test and would otherwise leave the overrides in place for later tests.
  setenv("HOME", old_home.c_str(), 1);
  if (old_xdg) {
    setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  ASSERT_TRUE(absolute && relative && empty);
  EXPECT_EQ(absolute->path, "/xdg/config/com.kelmora.torvale/.window-state.json");
  EXPECT_EQ(absolute->folder, "/xdg/config/com.kelmora.torvale");
  EXPECT_EQ(relative->path, "/home/someone/.config/com.kelmora.torvale/.window-state.json");
  EXPECT_EQ(empty->path, "/home/someone/.config/com.kelmora.torvale/.window-state.json");
}

}  // namespace
