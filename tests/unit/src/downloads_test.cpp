#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "downloads.h"
#include "text_case.h"

namespace torvale {
namespace {

class DownloadName : public testing::TestWithParam<TextCase> {};

TEST_P(DownloadName, IsTheLastSegmentAsWritten) {
  auto url = web::Url::parse(GetParam().given);
  ASSERT_TRUE(url) << GetParam().given;
  EXPECT_EQ(download_file_name(*url), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, DownloadName,
    testing::Values(TextCase{"https://example.com/files/report.csv?month=5#top", "report.csv"},
                    // Percent-encoding stays: the name is never decoded into a blank or a "/".
                    TextCase{"https://example.com/a%20b.txt", "a%20b.txt"},
                    TextCase{"https://example.com/dir%2Fname", "dir%2Fname"},
                    TextCase{"https://example.com/..%2Fup", "..%2Fup"},
                    TextCase{"https://example.com/", "download"},
                    TextCase{"https://example.com", "download"},
                    TextCase{"https://example.com/files/", "download"},
                    TextCase{"data:text/plain,hello", "download"},
                    TextCase{"blob:https://example.com/5f0c2d4e", "download"}));

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Named by `what`: the names themselves are too long to tell the cases apart.
struct FitCase {
  std::string what;
  std::string given;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const FitCase& c) {
  return out << c.what;
}

class FitFileName : public testing::TestWithParam<FitCase> {};

TEST_P(FitFileName, CutsToTheLongestNameOnACharacterKeepingTheExtension) {
  const std::string fitted = fit_download_name(GetParam().given);
  EXPECT_EQ(fitted, GetParam().expected);
  EXPECT_LE(fitted.size(), max_download_name_bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FitFileName,
    testing::Values(
        FitCase{"short", "report.csv", "report.csv"},
        FitCase{"ascii", repeated("L", 300) + ".txt", repeated("L", 240) + ".txt"},
        // "é" takes two bytes: the 240th would split one, so the cut falls before it.
        FitCase{"two-byte character at the cut", "a" + repeated("\xC3\xA9", 200) + ".txt",
                "a" + repeated("\xC3\xA9", 119) + ".txt"},
        // "€" takes three; a cut at 240 bytes would keep two of its bytes.
        FitCase{"three-byte character at the cut", "a" + repeated("\xE2\x82\xAC", 100) + ".txt",
                "a" + repeated("\xE2\x82\xAC", 79) + ".txt"},
        FitCase{"no extension", repeated("L", 300), repeated("L", 244)},
        // A leading dot starts the name: there is no extension to keep.
        FitCase{"leading dot", "." + repeated("b", 300), "." + repeated("b", 243)},
        // What follows the dot would take more than half the name: it is cut with the rest.
        FitCase{"long extension", "notes." + repeated("x", 300), "notes." + repeated("x", 238)},
        FitCase{"multibyte extension", repeated("L", 200) + "." + repeated("\xC3\xA9", 50),
                repeated("L", 143) + "." + repeated("\xC3\xA9", 50)},
        FitCase{"exactly the limit", repeated("L", 240) + ".txt", repeated("L", 240) + ".txt"},
        FitCase{"one byte over", repeated("L", 241) + ".txt", repeated("L", 240) + ".txt"},
        // The longest name a file system holds: no room is left for the engine's partial file.
        FitCase{"255", repeated("L", 251) + ".txt", repeated("L", 240) + ".txt"},
        // Bytes that are no UTF-8 are cut where the length falls.
        FitCase{"no UTF-8", repeated("\x80", 300) + ".bin", repeated("\x80", 240) + ".bin"}));

struct FreeCase {
  std::string name;
  std::set<std::string> taken;
  std::string path;
};

std::ostream& operator<<(std::ostream& out, const FreeCase& c) {
  if (c.name.size() <= 40) return out << c.name;
  return out << c.name.substr(0, 12) << "... (" << c.name.size() << " bytes)";
}

class FreeDownloadPath : public testing::TestWithParam<FreeCase> {};

TEST_P(FreeDownloadPath, NumbersATakenNameBeforeItsExtension) {
  const auto& c = GetParam();
  auto exists = [&](const std::string& path) { return c.taken.contains(path); };
  EXPECT_EQ(free_download_path("/home/u/Downloads", c.name, exists), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FreeDownloadPath,
    testing::Values(
        FreeCase{"report.csv", {}, "/home/u/Downloads/report.csv"},
        FreeCase{
            "report.csv", {"/home/u/Downloads/report.csv"}, "/home/u/Downloads/report (1).csv"},
        FreeCase{"report.csv",
                 {"/home/u/Downloads/report.csv", "/home/u/Downloads/report (1).csv",
                  "/home/u/Downloads/report (2).csv"},
                 "/home/u/Downloads/report (3).csv"},
        // Only the name itself counts as taken: a free name is kept even when numbered ones
        // exist.
        FreeCase{
            "report.csv", {"/home/u/Downloads/report (1).csv"}, "/home/u/Downloads/report.csv"},
        FreeCase{"archive.tar.gz",
                 {"/home/u/Downloads/archive.tar.gz"},
                 "/home/u/Downloads/archive.tar (1).gz"},
        FreeCase{"download", {"/home/u/Downloads/download"}, "/home/u/Downloads/download (1)"},
        // A leading dot starts the name; it is no extension.
        FreeCase{".profile", {"/home/u/Downloads/.profile"}, "/home/u/Downloads/.profile (1)"},
        // A name cut to fit stays within the limit with its number, which is never cut off.
        FreeCase{
            repeated("L", 300) + ".txt", {}, "/home/u/Downloads/" + repeated("L", 240) + ".txt"},
        FreeCase{repeated("L", 300) + ".txt",
                 {"/home/u/Downloads/" + repeated("L", 240) + ".txt"},
                 "/home/u/Downloads/" + repeated("L", 236) + " (1).txt"},
        FreeCase{repeated("L", 300),
                 {"/home/u/Downloads/" + repeated("L", 244)},
                 "/home/u/Downloads/" + repeated("L", 240) + " (1)"},
        // A name that fits until it is numbered loses the end of its long "extension" instead.
        FreeCase{"a." + repeated("x", 240),
                 {"/home/u/Downloads/a." + repeated("x", 240)},
                 "/home/u/Downloads/a." + repeated("x", 238) + " (1)"}));

TEST(FreeDownloadPathFolder, JoinsWithOneSlash) {
  auto none = [](const std::string&) { return false; };
  EXPECT_EQ(free_download_path("/home/u/Downloads/", "a.txt", none), "/home/u/Downloads/a.txt");
  EXPECT_EQ(free_download_path(".", "a.txt", none), "./a.txt");
}

TEST(AddressForLog, LeavesOutTheUserNameAndPassword) {
  const struct {
    const char* address;
    const char* logged;
  } cases[] = {
      {"https://user:secret@example.org/a@b?c@d", "https://example.org/a@b?c@d"},
      {"https://user@example.org/f.txt", "https://example.org/f.txt"},
      {"https://:secret@example.org:8443/", "https://example.org:8443/"},
      {"http://localhost:8000/f.txt?x=1", "http://localhost:8000/f.txt?x=1"},
      {"blob:https://example.org/1234", "blob:https://example.org/1234"},
  };
  for (const auto& c : cases) EXPECT_EQ(address_for_log(c.address), c.logged) << c.address;
}

}  // namespace
}  // namespace torvale
