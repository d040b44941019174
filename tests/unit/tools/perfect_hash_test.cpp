/*
 * Tests tools::build_perfect_hash by laying out key sets as the page generator does and looking
 * them up through PerfectHashMap. build turns each slot's input index into an entry holding that
 * key and index. map() joins the layout's key and displacements with those entries. The tests
 * check that each key finds its own index, that near misses find nothing, that duplicates are
 * refused by name, that no keys find nothing, and that equal input gives an equal layout.
 */
#include "perfect_hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using context::detail::MapEntry;
using context::detail::PerfectHashMap;

// Lays the keys out as the page generator does and returns the map with each key's input index.
struct BuiltMap {
  std::vector<std::string> keys;
  tools::PerfectHashLayout layout;
  std::vector<MapEntry<std::size_t>> entries;

  PerfectHashMap<std::size_t> map() const { return {layout.key, layout.displacements, entries}; }
};

BuiltMap build(std::vector<std::string> keys) {
  BuiltMap built{std::move(keys), {}, {}};
  // The views are taken over built.keys, because the parameter has already been moved from.
  const std::vector<std::string_view> views(built.keys.begin(), built.keys.end());
  auto layout = tools::build_perfect_hash(views);
  EXPECT_TRUE(layout.has_value()) << layout.error();
  // On failure the expectation has recorded the error, and the map is returned with no entries.
  if (!layout) return built;
  built.layout = std::move(*layout);
  // Slots hold input indices in slot order, so slots {2,0,1} give entries for keys[2], keys[0],
  // keys[1].
  for (const std::size_t i : built.layout.slots) built.entries.push_back({built.keys[i], i});
  return built;
}

TEST(PerfectHash, FindsEveryKeyAndNothingElse) {
  for (const std::size_t count : {1u, 2u, 5u, 6u, 64u, 1000u}) {
    SCOPED_TRACE(count);
    std::vector<std::string> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) keys.push_back("/page-" + std::to_string(i) + ".html");
    const BuiltMap built = build(keys);
    ASSERT_EQ(built.entries.size(), count);
    const auto map = built.map();
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t* found = map.find(keys[i]);
      ASSERT_NE(found, nullptr) << keys[i];
      EXPECT_EQ(*found, i);
    }
    // For count 1000, "/page-1000.html" is one past the last key; "page-0.html" lacks only the
    // slash.
    for (const std::string_view other :
         {"", "/", "/page-.html", "/page-1000.html", "page-0.html"}) {
      EXPECT_EQ(map.find(other), nullptr) << other;
    }
  }
}

TEST(PerfectHash, KeysThatDifferOnlyInOneByteOrLength) {
  // The s suffix keeps the embedded NUL, so "/a\0" differs from "/a" only in length.
  const BuiltMap built = build({"/a", "/b", "/a/", "/a\0"s, "", "/ab", "/ba"});
  const auto map = built.map();
  for (std::size_t i = 0; i < built.keys.size(); ++i) {
    const std::size_t* found = map.find(built.keys[i]);
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(*found, i);
  }
}

TEST(PerfectHash, RejectsDuplicateKeys) {
  const std::vector<std::string_view> keys = {"/a.html", "/b.html", "/a.html"};
  const auto layout = tools::build_perfect_hash(keys);
  ASSERT_FALSE(layout.has_value());
  // The error text must name the repeated key.
  EXPECT_NE(layout.error().find("/a.html"), std::string::npos);
}

TEST(PerfectHash, NoKeysGiveAMapThatFindsNothing) {
  const BuiltMap built = build({});
  EXPECT_TRUE(built.layout.displacements.empty());
  EXPECT_EQ(built.map().find("/index.html"), nullptr);
  EXPECT_EQ(built.map().find(""), nullptr);
}

TEST(PerfectHash, SameKeysGiveTheSameLayout) {
  const std::vector<std::string> keys = {"/index.html", "/app.js", "/style.css"};
  const BuiltMap first = build(keys);
  const BuiltMap second = build(keys);
  EXPECT_EQ(first.layout.key, second.layout.key);
  EXPECT_EQ(first.layout.slots, second.layout.slots);
}

}  // namespace
