// Reading a file whole and replacing one whole. A reader that blocks on a FIFO shows here as a
// test that never finishes.

#include "shell/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace shell {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void put(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename());
  std::ranges::sort(found);
  return found;
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

// A fresh folder per test and a known umask, both put back afterwards.
class Files : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "files-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    fs::remove_all(folder_);
  }

  fs::path folder_;
  mode_t old_umask_ = 0;
};

TEST_F(Files, ReadsAPlainFileUpToItsLimitAndNothingElse) {
  constexpr std::size_t limit = 10000;
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* error;  // null: read whole
  };
  const Case cases[] = {
      {"nothing there", [](const fs::path&) {}, "No such file or directory (os error 2)"},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "not a regular file"},
      {"a FIFO that nobody writes to",
       [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
      {"a device without end", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "not a regular file"},
      {"one byte over the limit", [](const fs::path& p) { put(p, std::string(limit + 1, 'a')); },
       "the file is larger than 10000 bytes"},
      {"exactly the limit", [](const fs::path& p) { put(p, std::string(limit, 'a')); }, nullptr},
      {"an empty file", [](const fs::path& p) { put(p, ""); }, nullptr},
      {"a link to a file",
       [](const fs::path& p) {
         put(p.string() + ".real", "through a link");
         fs::create_symlink(p.string() + ".real", p);
       },
       nullptr},
  };
  int index = 0;
  for (const auto& c : cases) {
    const fs::path path = folder_ / std::to_string(index++);
    c.make(path);
    auto bytes = read_file(path.string(), limit);
    if (c.error) {
      ASSERT_FALSE(bytes) << c.what;
      EXPECT_EQ(bytes.error().message, c.error) << c.what;
    } else {
      ASSERT_TRUE(bytes) << c.what << ": " << bytes.error().message;
      EXPECT_EQ(*bytes, read(path)) << c.what;
    }
  }
}

TEST_F(Files, ReadsAFileThatReportsNoSizeToItsEnd) {
  // The kernel's files report a size of 0 whatever they hold.
  auto arguments = read_file("/proc/self/cmdline", std::numeric_limits<std::size_t>::max());
  ASSERT_TRUE(arguments) << arguments.error().message;
  EXPECT_EQ(*arguments, read("/proc/self/cmdline"));
  EXPECT_NE(arguments->find("shell_base_tests"), std::string::npos);

  auto capped = read_file("/proc/self/cmdline", 4);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().message, "the file is larger than 4 bytes");
}

// Both ways of treating what a rename cannot replace; the plain-file cases hold for either.
const AtomicWrite both_ways[] = {{}, {.sync = false, .in_place_otherwise = true}};

TEST_F(Files, ANewFileHoldsExactlyTheBytesWithTheUsualModeAndNothingBeside) {
  for (const AtomicWrite how : both_ways) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const std::string bytes("a\0b\n\xff", 5);
    ASSERT_TRUE(write_file_atomically(folder_ / "new.bin", bytes, how));
    EXPECT_EQ(read(folder_ / "new.bin"), bytes);
    EXPECT_EQ(mode_of(folder_ / "new.bin"), 0644u);

    ASSERT_TRUE(write_file_atomically(folder_ / "empty.txt", "", how));
    EXPECT_EQ(fs::file_size(folder_ / "empty.txt"), 0u);
    EXPECT_EQ(names(folder_), (std::vector<std::string>{"empty.txt", "new.bin"}));
  }
}

TEST_F(Files, AReplacedFileKeepsItsPermissionsAndALinkKeepsPointingAtIt) {
  for (const AtomicWrite how : both_ways) {
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "real");
    put(folder_ / "real" / "notes.txt", "a much longer old text than the new one");
    fs::permissions(folder_ / "real" / "notes.txt", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real/notes.txt", folder_ / "link.txt");

    ASSERT_TRUE(write_file_atomically(folder_ / "link.txt", "new", how));
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.txt"));
    EXPECT_EQ(read(folder_ / "real" / "notes.txt"), "new");
    EXPECT_EQ(mode_of(folder_ / "real" / "notes.txt"), 0600u);
    EXPECT_EQ(names(folder_ / "real"), std::vector<std::string>{"notes.txt"});
  }
}

TEST_F(Files, AWriteThatFailsLeavesTheOldFileAndNoTemporaryBehind) {
  put(folder_ / "keep.txt", "precious");
  // A file size limit makes the write itself fail, part way, as a full disk would.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::vector<std::expected<void, Error>> results;
  for (const AtomicWrite how : both_ways) {
    results.push_back(write_file_atomically(folder_ / "keep.txt", std::string(100000, 'x'), how));
  }
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, previous);

  for (const auto& written : results) {
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, "File too large (os error 27)");
  }
  EXPECT_EQ(read(folder_ / "keep.txt"), "precious");
  EXPECT_EQ(names(folder_), std::vector<std::string>{"keep.txt"});
}

TEST_F(Files, WhatCannotBeWrittenIsTheSystemsErrorAndCreatesNothing) {
  fs::create_directories(folder_ / "a folder" / "inside");
  for (const AtomicWrite how : both_ways) {
    auto missing = write_file_atomically(folder_ / "no such folder" / "a.txt", "x", how);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");

    auto folder = write_file_atomically(folder_ / "a folder", "x", how);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message, "Is a directory (os error 21)");
    EXPECT_EQ(names(folder_), std::vector<std::string>{"a folder"});
    EXPECT_TRUE(fs::is_directory(folder_ / "a folder" / "inside"));
  }
}

TEST_F(Files, APipeIsReplacedUnlessWritingInPlaceIsAsked) {
  const fs::path pipe = folder_ / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A reader, so that a write in place finds the pipe open and does not wait.
  int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(write_file_atomically(pipe, "into the pipe", {.in_place_otherwise = true}));
  char got[32] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 13);
  EXPECT_STREQ(got, "into the pipe");
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(pipe));

  ASSERT_TRUE(write_file_atomically(pipe, "a plain file now"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pipe)));
  EXPECT_EQ(read(pipe), "a plain file now");
  EXPECT_EQ(names(folder_), std::vector<std::string>{"pipe"});
}

}  // namespace
}  // namespace shell
