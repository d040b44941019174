/*
 * Checks write_whole_file against a fresh temporary folder per test: the exact bytes and mode of a
 * new file, replacing an existing file while keeping its permissions, a failed write that leaves
 * the old content alone, writing through a symbolic link, and the error text for paths that cannot
 * be written. The folder listing from names() shows that no extra file is left in any of these
 * cases.
 */
#include "save_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace torvale {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode, so NUL and 0xff bytes come back exactly as written.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The unnamed stream closes at the end of the statement, so the file is complete before the next
// line runs.
void put(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Sorted so that comparisons do not depend on directory iteration order.
std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename());
  std::ranges::sort(found);
  return found;
}

// The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits; a failed stat counts as a test failure.
mode_t mode_of(const fs::path& path) {
  struct stat info{};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

class WholeFile : public testing::Test {
 protected:
  // The process id and the test name keep concurrent runs and separate tests apart, and remove_all
  // first clears anything an earlier run left behind.
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("save-file-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // A fixed umask makes the expected 0644 for a new file hold whatever umask the test runner
    // had.
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    fs::remove_all(folder_);
  }

  fs::path folder_;
  mode_t old_umask_ = 0;
};

TEST_F(WholeFile, ANewFileHoldsExactlyTheBytesWithTheUsualMode) {
  // The length argument keeps the embedded NUL, which the const char* constructor would stop at.
  const std::string bytes("a\0b\n\xff", 5);
  ASSERT_TRUE(write_whole_file(folder_ / "new.bin", bytes));
  EXPECT_EQ(read(folder_ / "new.bin"), bytes);
  EXPECT_EQ(mode_of(folder_ / "new.bin"), 0644u);
  EXPECT_EQ(names(folder_), std::vector<std::string>{"new.bin"});

  ASSERT_TRUE(write_whole_file(folder_ / "empty.txt", ""));
  EXPECT_EQ(fs::file_size(folder_ / "empty.txt"), 0u);
}

TEST_F(WholeFile, AnExistingFileIsReplacedAndKeepsItsPermissions) {
  // The old text is longer than the new one, so a leftover tail would show if the file were not
  // fully replaced.
  put(folder_ / "notes.txt", "a much longer old text than the new one");
  fs::permissions(folder_ / "notes.txt", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(write_whole_file(folder_ / "notes.txt", "new"));
  EXPECT_EQ(read(folder_ / "notes.txt"), "new");
  EXPECT_EQ(mode_of(folder_ / "notes.txt"), 0600u);
  EXPECT_EQ(names(folder_), std::vector<std::string>{"notes.txt"});
}

TEST_F(WholeFile, AWriteThatFailsLeavesTheOldFileAndNoOtherBehind) {
  put(folder_ / "keep.txt", "precious");
  // A file size limit makes the write itself fail, part way, as a full disk would.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  // Only the soft limit drops to 4096, below the 100000 bytes written; the hard limit stays, so
  // the old limit can be restored.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto written = write_whole_file(folder_ / "keep.txt", std::string(100000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, previous);

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "File too large (os error 27)");
  EXPECT_EQ(read(folder_ / "keep.txt"), "precious");
  EXPECT_EQ(names(folder_), std::vector<std::string>{"keep.txt"});
}

TEST_F(WholeFile, ALinkKeepsPointingAtTheFileItNames) {
  fs::create_directories(folder_ / "real");
  put(folder_ / "real" / "target.txt", "old");
  fs::create_symlink("real/target.txt", folder_ / "link.txt");
  ASSERT_TRUE(write_whole_file(folder_ / "link.txt", "through the link"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.txt"));
  EXPECT_EQ(read(folder_ / "real" / "target.txt"), "through the link");
  EXPECT_EQ(names(folder_ / "real"), std::vector<std::string>{"target.txt"});
}

TEST_F(WholeFile, WhatCannotBeWrittenIsTheSystemsErrorAndCreatesNothing) {
  // The expected text is the system's message followed by its error number.
  auto missing = write_whole_file(folder_ / "no such folder" / "a.txt", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  fs::create_directories(folder_ / "a folder");
  auto folder = write_whole_file(folder_ / "a folder", "x");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
  EXPECT_EQ(names(folder_), std::vector<std::string>{"a folder"});
}

}  // namespace
}  // namespace torvale
