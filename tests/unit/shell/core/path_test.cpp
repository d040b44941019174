/*
 * Table tests for the path helpers, which treat / as the separator. normalize_path collapses
 * repeated slashes and . and .. segments. join_paths concatenates its parts and then normalizes.
 * resolve_paths builds an absolute path from the rightmost absolute part, or from the given
 * working folder. Tests for dirname, basename, extname and is_absolute complete the set.
 */
#include "core/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell::core {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

TEST(PathNormalize, Table) {
  // An empty input becomes ".", and a trailing slash is kept. A .. at the root stays /, while a ..
  // beyond the start of a relative path is kept, as in ../../b.
  const Case cases[] = {
      {"", "."},
      {".", "."},
      {"./", "./"},
      {"/", "/"},
      {"//", "/"},
      {"/foo/bar//baz/asdf/quux/..", "/foo/bar/baz/asdf"},
      {"a/b/", "a/b/"},
      {"a/./b", "a/b"},
      {"a/../..", ".."},
      {"../../a/../b", "../../b"},
      {"/../a", "/a"},
      {"/..", "/"},
      {"a/..", "."},
      {"a/../", "./"},
      {"/a/b/../../..", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_path(c.input), c.expected) << c.input;
}

TEST(PathJoin, Table) {
  // Empty parts are skipped, and no parts at all give ".". The parts a/ and /b give a/b with one
  // slash.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "."},
      {{"", ""}, "."},
      {{"/foo", "bar", "baz/asdf", "quux", ".."}, "/foo/bar/baz/asdf"},
      {{"a", "", "b"}, "a/b"},
      {{"a/", "/b"}, "a/b"},
      // A later absolute part does not restart the path: join only concatenates.
      {{"/a", "/b"}, "/a/b"},
      {{"a", "../.."}, ".."},
      {{"a", "b/"}, "a/b/"},
  };
  for (const auto& [parts, expected] : cases) EXPECT_EQ(join_paths(parts), expected);
}

TEST(PathResolve, RightmostAbsolutePartWinsAndRelativeOnesSitOnTheWorkingFolder) {
  // The third case traces as /home/u + www + static_files/png/ + ../gif/image.gif, where ..
  // cancels png. With no parts, or only empty ones, the working folder itself comes back.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"/foo/bar", "./baz"}, "/foo/bar/baz"},
      {{"/foo/bar", "/tmp/file/"}, "/tmp/file"},
      {{"www", "static_files/png/", "../gif/image.gif"}, "/home/u/www/static_files/gif/image.gif"},
      {{}, "/home/u"},
      {{"", ""}, "/home/u"},
      {{"../../../.."}, "/"},
  };
  for (const auto& [parts, expected] : cases) EXPECT_EQ(resolve_paths(parts, "/home/u"), expected);
}

TEST(PathDirname, Table) {
  // Trailing slashes are dropped before the last segment is removed, so /a/b/ gives /a. A name
  // with no slash gives ".".
  const Case cases[] = {
      {"", "."},
      {"a", "."},
      {"/", "/"},
      {"/a", "/"},
      {"/a/b", "/a"},
      {"/a/b/", "/a"},
      {"a/b//", "a"},
      {"a//b", "a"},
      {"///", "/"},
      {"./a", "."},
      {"../a/b.txt", "../a"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_dirname(c.input), c.expected) << c.input;
}

TEST(PathBasename, TableWithAndWithoutSuffix) {
  struct Basename {
    std::string path, suffix, expected;
  };
  const Basename cases[] = {
      {"/foo/bar/baz/asdf/quux.html", "", "quux.html"},
      {"/foo/bar/baz/asdf/quux.html", ".html", "quux"},
      {"/foo/bar/baz/asdf/quux.HTML", ".html", "quux.HTML"},
      {"dir/", "", "dir"},
      {"/", "", ""},
      {"", "", ""},
      {"file.txt", "file.txt", "file.txt"},  // the suffix is never the whole name
      {"a.tar.gz", ".gz", "a.tar"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_basename(c.path, c.suffix), c.expected) << c.path;
}

TEST(PathExtname, Table) {
  // A leading dot alone does not start an extension, so .index has none and .index.md has .md.
  // Only the last segment counts and a trailing slash is ignored, so /a.b/c has none but /a/b.txt/
  // has .txt.
  const Case cases[] = {
      {"index.html", ".html"},
      {"index.coffee.md", ".md"},
      {"index.", "."},
      {"index", ""},
      {".index", ""},
      {".index.md", ".md"},
      {"..", ""},
      {"/a.b/c", ""},
      {"/a/b.txt/", ".txt"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(path_extname(c.input), c.expected) << c.input;
}

TEST(PathIsAbsolute, OnlyALeadingSlash) {
  EXPECT_TRUE(path_is_absolute("/"));
  EXPECT_TRUE(path_is_absolute("/a/.."));
  EXPECT_FALSE(path_is_absolute(""));
  EXPECT_FALSE(path_is_absolute("./a"));
  EXPECT_FALSE(path_is_absolute("~/a"));
}

}  // namespace
}  // namespace shell::core
