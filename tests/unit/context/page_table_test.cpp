#include "context/page_table.h"

#include <brotli/encode.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "perfect_hash.h"
#include "source_writer.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::uint8_t> splash_page_file() {
  auto bytes = tools::read_file(TORVALE_SPLASH_PAGE);
  EXPECT_TRUE(bytes.has_value()) << bytes.error();
  return bytes.value_or(std::vector<std::uint8_t>{});
}

TEST(EmbeddedPageTable, ServesTheSplashPageWithOrWithoutLeadingSlash) {
  const auto table = context::make_embedded_page_table();
  const auto expected = splash_page_file();
  ASSERT_FALSE(expected.empty());
  for (const std::string_view path : {"/index.html", "index.html"}) {
    SCOPED_TRACE(path);
    const auto page = table.get(path);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(*page, expected);
  }
}

TEST(EmbeddedPageTable, KeepsThePageCompressed) {
  const auto* stored = context::detail::embedded_page_data.pages.find("/index.html");
  ASSERT_NE(stored, nullptr);
  EXPECT_LT(stored->size(), splash_page_file().size() / 2);
}

TEST(EmbeddedPageTable, PathsThatNameNoPageGiveNothing) {
  const auto table = context::make_embedded_page_table();
  // The table itself does no path rewriting beyond the one leading "/": falling back to the
  // splash page is the local page scheme's business.
  for (const std::string_view path : {"", "/", "index", "/index.htm", "/index.html/",
                                      "//index.html", "/INDEX.HTML", "/splash/index.html"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(table.get(path).has_value());
  }
  EXPECT_FALSE(table.get(std::string_view("/index.html\0", 12)).has_value());
}

TEST(EmbeddedPageTable, ListsItsOnePageAndNoHashes) {
  const auto table = context::make_embedded_page_table();
  EXPECT_THAT(table.list(), ElementsAre("/index.html"));
  EXPECT_THAT(table.csp_hashes("/index.html"), IsEmpty());
  EXPECT_THAT(table.csp_hashes("index.html"), IsEmpty());
  EXPECT_THAT(table.csp_hashes("/missing.html"), IsEmpty());
}

// Pages far larger than the decoder's window come out whole, however the decoder splits them.
TEST(EmbeddedPageTable, DecodesPagesLargerThanOneWindow) {
  std::vector<std::uint8_t> page;
  std::uint64_t state = 1;
  while (page.size() < (3u << 20)) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    page.push_back(static_cast<std::uint8_t>('a' + (state >> 59)));
  }
  std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(page.size()));
  std::size_t size = stream.size();
  ASSERT_TRUE(BrotliEncoderCompress(1, 16, BROTLI_MODE_GENERIC, page.size(), page.data(), &size,
                                    stream.data()));
  stream.resize(size);

  const std::vector<std::string_view> keys = {"/big.html"};
  const auto layout = tools::build_perfect_hash(keys);
  ASSERT_TRUE(layout.has_value()) << layout.error();
  const context::detail::MapEntry<std::span<const std::uint8_t>> entries[] = {
      {"/big.html", stream}};
  const context::detail::PageTableData data{{layout->key, layout->displacements, entries}, {}, {}};
  const auto decoded = context::EmbeddedPageTable(data).get("big.html");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(*decoded == page);
}

// A table with hashes shows the order of the lists: the global ones first, then the page's own.
TEST(EmbeddedPageTable, PutsGlobalHashesBeforeThePagesOwn) {
  using context::detail::HashListMap;
  using context::detail::MapEntry;
  constexpr std::string_view global[] = {"'sha256-global'"};
  constexpr std::string_view own[] = {"'sha256-own-1'", "'sha256-own-2'"};
  const std::vector<std::string_view> keys = {"/a.html"};
  const auto layout = tools::build_perfect_hash(keys);
  ASSERT_TRUE(layout.has_value()) << layout.error();
  const MapEntry<std::span<const std::string_view>> entries[] = {{"/a.html", own}};
  const context::detail::PageTableData data{
      {}, global, HashListMap{layout->key, layout->displacements, entries}};
  const context::EmbeddedPageTable table(data);

  EXPECT_THAT(table.csp_hashes("a.html"),
              ElementsAre("'sha256-global'", "'sha256-own-1'", "'sha256-own-2'"));
  EXPECT_THAT(table.csp_hashes("/b.html"), ElementsAre("'sha256-global'"));
  EXPECT_FALSE(table.get("/a.html").has_value());
  EXPECT_THAT(table.list(), IsEmpty());
}

}  // namespace
