// Reading a file whole and replacing one whole. A reader that blocks on a FIFO shows here as a
// test that never finishes.

#include "shell/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

#include "base/temporary_file.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

// Reads a file's bytes with the standard library, as a reference independent of read_file. It
// follows symbolic links and returns an empty string for a missing file.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream closes at the end of the statement, so the file is complete before the next
// line runs.
void put(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Sorted, so comparisons do not depend on directory order. Names starting with a dot are listed
// too, which makes any leftover temporary show up.
std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename());
  std::ranges::sort(found);
  return found;
}

// The 07777 mask keeps the permission, set-id and sticky bits and drops the file type, so the
// result compares directly with values such as 0644. stat follows links.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

// A fresh folder per test and a known umask, both put back afterwards.
class Files : public testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX in place, hence pattern.data(). Umask 022 is what makes a newly
  // created file come out as 0644.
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

// Each case gets its own file, named by its index in the folder. Anything other than a regular
// file is expected to be refused, so neither a FIFO with no writer nor /dev/zero is ever read.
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
    // The expected bytes come from read(), which also follows the link in the last case.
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

  // The command line holds at least the test binary's name, which is far longer than 4 bytes, so
  // the cap must be hit even though the size reported is 0.
  auto capped = read_file("/proc/self/cmdline", 4);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().message, "the file is larger than 4 bytes");
}

// Both ways of treating what a rename cannot replace; the plain-file cases hold for either.
const AtomicWrite both_ways[] = {{}, {.sync = false, .in_place_otherwise = true}};

TEST_F(Files, ANewFileHoldsExactlyTheBytesWithTheUsualModeAndNothingBeside) {
  // The folder is emptied at the start of each round, so the second way starts from nothing too.
  for (const AtomicWrite how : both_ways) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // The explicit length of 5 keeps the NUL byte, which a C string would end at; the NUL and 0xff
    // check that the bytes are written unchanged.
    const std::string bytes("a\0b\n\xff", 5);
    ASSERT_TRUE(write_file_atomically(folder_ / "new.bin", bytes, how));
    EXPECT_EQ(read(folder_ / "new.bin"), bytes);
    EXPECT_EQ(mode_of(folder_ / "new.bin"), 0644u);

    ASSERT_TRUE(write_file_atomically(folder_ / "empty.txt", "", how));
    EXPECT_EQ(fs::file_size(folder_ / "empty.txt"), 0u);
    // Only the two targets are present, so no temporary is left beside them.
    EXPECT_EQ(names(folder_), (std::vector<std::string>{"empty.txt", "new.bin"}));
  }
}

// The old text is longer than "new", so reading exactly "new" shows that no tail of the old file
// survives. Mode 0600 is expected to be carried over even though the umask alone would give 0644.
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

    // The target is an existing folder. The folder and its contents must survive untouched, and
    // nothing may appear beside it.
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
  // 13 is the length of "into the pipe". got is zeroed and larger than that, so it is
  // NUL-terminated for EXPECT_STREQ.
  EXPECT_EQ(::read(reader, got, sizeof got), 13);
  EXPECT_STREQ(got, "into the pipe");
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(pipe));

  ASSERT_TRUE(write_file_atomically(pipe, "a plain file now"));
  // With the default way the pipe is swapped for a regular file. symlink_status looks at the entry
  // itself without following it.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pipe)));
  EXPECT_EQ(read(pipe), "a plain file now");
  EXPECT_EQ(names(folder_), std::vector<std::string>{"pipe"});
}

// The inode tells a file written in place (same number) from one replaced by a rename (new
// number); stat follows links.
ino_t inode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

void set_mode(const fs::path& path, mode_t mode) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Runs write with a file size limit, so that a write of more fails part way, as on a full disk.
void with_size_limit(rlim_t bytes, const std::function<void()>& write) {
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  small.rlim_cur = bytes;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  write();
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, previous);
}

// What a person keeps: read-only files, hard links, symbolic links. Each case writes in a folder
// of its own and then looks at "notes.txt", where the bytes belong.
TEST_F(Files, ReadOnlyFilesHardLinksAndSymbolicLinksAreWrittenAsThePersonKeepsThem) {
  // kept means written in place or left alone, replaced means renamed over, and created means no
  // file was there before; for created, neither inode check runs.
  enum class Inode { kept, replaced, created };
  struct Case {
    const char* what;
    const char* written;  // the name written to
    std::function<void(const fs::path&)> make;
    bool half_way;      // the write fails part way
    const char* error;  // null: written
    std::string content;
    mode_t mode;
    Inode inode;
    std::vector<std::string> names;  // the folder's afterwards
    std::function<void(const fs::path&)> also = [](const fs::path&) {};
  };
  auto notes = [](std::string_view text, mode_t mode) {
    return [=](const fs::path& f) {
      put(f / "notes.txt", text);
      set_mode(f / "notes.txt", mode);
    };
  };
  // Three names share one inode. Writing through "target" must leave "other name" seeing the same
  // bytes, so such a file is written in place.
  auto hard_linked = [&](const fs::path& f) {
    notes("old", 0640)(f);
    fs::create_hard_link(f / "notes.txt", f / "other name");
    fs::create_hard_link(f / "notes.txt", f / "target");
  };
  auto linking = [&](const std::function<void(const fs::path&)>& make) {
    // "sub/../notes.txt" resolves only through the folder sub, so sub is made first. The link must
    // still read exactly that text afterwards, not a resolved path.
    return [=](const fs::path& f) {
      fs::create_directory(f / "sub");
      make(f);
      fs::create_symlink("sub/../notes.txt", f / "target");
    };
  };
  auto other_name_sees = [](const std::string& content) {
    return [=](const fs::path& f) {
      EXPECT_EQ(read(f / "other name"), content);
      EXPECT_EQ(inode_of(f / "other name"), inode_of(f / "notes.txt"));
    };
  };
  auto link_kept = [](const fs::path& f) {
    EXPECT_TRUE(fs::is_symlink(f / "target"));
    EXPECT_EQ(fs::read_symlink(f / "target"), "sub/../notes.txt");
  };
  // Under the 4096-byte limit a 100000-byte write stops after exactly partial. Written in place
  // into the hard-linked file, those 4096 'n' bytes remain and are visible under both names.
  const std::string partial(4096, 'n');
  const std::vector<std::string> linked_names = {"notes.txt", "other name", "target"};
  const std::vector<std::string> link_names = {"notes.txt", "sub", "target"};
  const std::vector<std::string> plain_names = {"notes.txt"};
  const Case cases[] = {
      {"a read-only file", "notes.txt", notes("old", 0444), false,
       "Permission denied (os error 13)", "old", 0444, Inode::kept, plain_names},
      {"a read-only file through a symbolic link", "target", linking(notes("old", 0444)), false,
       "Permission denied (os error 13)", "old", 0444, Inode::kept, link_names, link_kept},
      {"a file with a second hard link", "target", hard_linked, false, nullptr, "new", 0640,
       Inode::kept, linked_names, other_name_sees("new")},
      {"a symbolic link to nothing yet", "target", linking([](const fs::path&) {}), false, nullptr,
       "new", 0644, Inode::created, link_names, link_kept},
      {"a symbolic link to a file", "target", linking(notes("a longer old content", 0600)), false,
       nullptr, "new", 0600, Inode::replaced, link_names, link_kept},
      {"a write that fails half way", "notes.txt", notes("old", 0640), true,
       "File too large (os error 27)", "old", 0640, Inode::kept, plain_names},
      {"a write that fails half way into a file with a second hard link", "target", hard_linked,
       true, "File too large (os error 27)", partial, 0640, Inode::kept, linked_names,
       other_name_sees(partial)},
  };
  for (const AtomicWrite how : both_ways) {
    int index = 0;
    for (const auto& c : cases) {
      const fs::path f = folder_ / std::to_string(index++);
      fs::create_directories(f);
      c.make(f);
      // 0 stands for no file before, which happens only in the created case.
      const ino_t before = fs::exists(f / "notes.txt") ? inode_of(f / "notes.txt") : 0;
      std::expected<void, Error> written;
      const std::string bytes = c.half_way ? std::string(100000, 'n') : "new";
      if (c.half_way) {
        with_size_limit(partial.size(),
                        [&] { written = write_file_atomically(f / c.written, bytes, how); });
      } else {
        written = write_file_atomically(f / c.written, bytes, how);
      }
      if (c.error) {
        ASSERT_FALSE(written) << c.what;
        EXPECT_EQ(written.error().message, c.error) << c.what;
      } else {
        EXPECT_TRUE(written) << c.what << ": " << written.error().message;
      }
      EXPECT_EQ(read(f / "notes.txt"), c.content) << c.what;
      EXPECT_EQ(mode_of(f / "notes.txt"), c.mode) << c.what;
      if (c.inode == Inode::kept) EXPECT_EQ(inode_of(f / "notes.txt"), before) << c.what;
      if (c.inode == Inode::replaced) EXPECT_NE(inode_of(f / "notes.txt"), before) << c.what;
      EXPECT_EQ(names(f), c.names) << c.what;
      c.also(f);
      // The case folder is removed so that the second way rebuilds it under the same index.
      fs::remove_all(f);
    }
  }
}

// The bits of the class the user belongs to for the file decide: owner, else group, else others.
// The superuser is held to them too, whom the system itself would let write anything; so this
// needs the superuser, to give files to another owner and group.
TEST_F(Files, TheBitsOfTheUsersClassDecideWhetherAFileMayBeReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to give files to another user";
  const uid_t other_user = 65534;
  const gid_t other_group = 65534;
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool written;
  };
  // 0464 gives the group write but others only read. With this user's group the file is written;
  // with another group this user falls under others and is refused. 0466 is refused for its own
  // owner, because the owner's bits decide even though the group and others may write.
  const Case cases[] = {
      {"another's file that others may only read", other_user, other_group, 0644, false},
      {"another's file that others may write", other_user, other_group, 0666, true},
      {"another's file that its group, this user's, may write", other_user, ::getegid(), 0464,
       true},
      {"another's file that only its group, not this user's, may write", other_user, other_group,
       0464, false},
      {"this user's file that its group and others may write but the owner may not", ::geteuid(),
       other_group, 0466, false},
  };
  for (const auto& c : cases) {
    const fs::path path = folder_ / "notes.txt";
    put(path, "old");
    set_mode(path, c.mode);
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
    // The mode is set again after chown, so the bits checked are c.mode whatever the ownership
    // change did to them.
    set_mode(path, c.mode);
    auto written = write_file_atomically(path, "new");
    EXPECT_EQ(written.has_value(), c.written) << c.what;
    if (!c.written) {
      EXPECT_EQ(written.error().message, "Permission denied (os error 13)") << c.what;
    }
    EXPECT_EQ(read(path), c.written ? "new" : "old") << c.what;
    fs::remove(path);
  }
}

// A save killed while it writes: by the file size limit's signal, part way through its bytes.
TEST_F(Files, ASaveKilledWhileWritingLeavesTheOldFileAndNoTemporaryPastTheNextWrite) {
  const fs::path path = folder_ / "notes.txt";
  put(path, "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // No core file is allowed, because SIGXFSZ would otherwise dump one. With the default action
    // restored, passing 4096 bytes kills the child in the middle of its write. _exit skips the
    // test framework's exit handlers, and is reached only if the child is not killed.
    rlimit none{0, 0}, small{4096, 4096};
    ::setrlimit(RLIMIT_CORE, &none);
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::signal(SIGXFSZ, SIG_DFL);
    (void)write_file_atomically(path, std::string(100000, 'n'));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  EXPECT_EQ(read(path), "old");
  // Where the file system makes files without a name, the killed save left nothing at all.
  const int unnamed = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (unnamed >= 0) {
    ::close(unnamed);
    EXPECT_EQ(names(folder_), std::vector<std::string>{"notes.txt"});
  }

  // The next save must succeed and leave only notes.txt.
  ASSERT_TRUE(write_file_atomically(path, "new"));
  EXPECT_EQ(read(path), "new");
  EXPECT_EQ(names(folder_), std::vector<std::string>{"notes.txt"});
}

TEST_F(Files, AWriteRemovesTheStaleTemporariesOfItsTargetAndNothingElse) {
  const fs::path path = folder_ / "notes.txt";
  put(path, "old");
  // One whose process ended before putting it in place, and one whose write is still going on.
  auto stale = create_named_temporary_beside(path);
  ASSERT_TRUE(stale);
  ASSERT_EQ(::write(stale->file.get(), "part", 4), 4);
  ASSERT_EQ(stale->file.close(), 0);
  auto live = create_named_temporary_beside(path);
  ASSERT_TRUE(live);
  const std::string live_name = fs::path(live->path).filename();
  // What looks alike but is not a temporary of this target.
  const std::vector<std::string> kept_files = {".notes.txt.backup", ".notes.txt.123456",
                                               ".notes.txt.ab12c",  ".notes.txt.AB12CD",
                                               ".other.txt.ab12cd", ".notes.txt.cd34ef"};
  for (const auto& name : kept_files) put(folder_ / name, "keep");
  fs::create_hard_link(folder_ / ".notes.txt.cd34ef", folder_ / "second name");
  fs::create_symlink(".notes.txt.backup", folder_ / ".notes.txt.ef56gh");

  ASSERT_TRUE(write_file_atomically(path, "new"));
  EXPECT_EQ(read(path), "new");
  std::vector<std::string> expected = kept_files;
  // The expected list leaves out only the stale temporary; the live one, the link and the hard
  // link's second name must all remain.
  expected.insert(expected.end(), {".notes.txt.ef56gh", live_name, "notes.txt", "second name"});
  std::ranges::sort(expected);
  EXPECT_EQ(names(folder_), expected);
  for (const auto& name : kept_files) EXPECT_EQ(read(folder_ / name), "keep") << name;

  // discard removes the live temporary, which is still open.
  discard(*live);
  EXPECT_FALSE(fs::exists(folder_ / live_name));
}

}  // namespace
}  // namespace shell
