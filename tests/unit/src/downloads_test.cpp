#include <gtest/gtest.h>

#include <set>
#include <string>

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

struct FreeCase {
  std::string name;
  std::set<std::string> taken;
  std::string path;
};

std::ostream& operator<<(std::ostream& out, const FreeCase& c) {
  return out << c.name;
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
        FreeCase{".profile", {"/home/u/Downloads/.profile"}, "/home/u/Downloads/.profile (1)"}));

TEST(FreeDownloadPathFolder, JoinsWithOneSlash) {
  auto none = [](const std::string&) { return false; };
  EXPECT_EQ(free_download_path("/home/u/Downloads/", "a.txt", none), "/home/u/Downloads/a.txt");
  EXPECT_EQ(free_download_path(".", "a.txt", none), "./a.txt");
}

}  // namespace
}  // namespace torvale
