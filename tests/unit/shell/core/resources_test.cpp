/*
 * Tests ResourceTable, which hands out numeric ids for shared resources and finds them by id, by
 * object or by type. Ids count up from one and keep counting across close and clear. Typed lookups
 * say whether an id is missing or of the wrong kind, and each table keeps its own ids.
 */
#include "core/resources.h"

#include <gtest/gtest.h>

namespace shell::core {
namespace {

struct OtherResource final : Resource {
  // get_as puts this kind text in its error, as in "resource id 1 is not another thing".
  static constexpr std::string_view kind = "another thing";
};

std::shared_ptr<ImageResource> image(std::uint32_t width, std::uint32_t height) {
  return std::make_shared<ImageResource>(
      DecodedImage{std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height});
}

TEST(ResourceTable, IdsStartAtOneAndAreNeverHandedOutTwice) {
  ResourceTable table;
  EXPECT_EQ(table.add(image(1, 1)), 1u);
  EXPECT_EQ(table.add(image(1, 1)), 2u);
  EXPECT_TRUE(table.close(2));
  EXPECT_EQ(table.add(image(1, 1)), 3u);  // not 2 again: a stale number must not reach it
  table.clear();
  // clear empties the table but keeps the counter, so the next id is 4 and the size is 1.
  EXPECT_EQ(table.add(image(1, 1)), 4u);
  EXPECT_EQ(table.size(), 1u);
}

TEST(ResourceTable, TypedLookUpNamesWhatWentWrong) {
  ResourceTable table;
  auto picture = image(2, 3);
  auto rid = table.add(picture);
  auto other = table.add(std::make_shared<OtherResource>());

  auto found = table.get_as<ImageResource>(rid);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->get(), picture.get());
  EXPECT_EQ((*found)->image.width, 2u);

  EXPECT_EQ(table.get_as<ImageResource>(other).error(), "resource id 2 is not an image");
  EXPECT_EQ(table.get_as<ImageResource>(99).error(), "resource id 99 is invalid");
  EXPECT_EQ(table.get_as<OtherResource>(rid).error(), "resource id 1 is not another thing");
}

TEST(ResourceTable, CloseDropsTheTablesShareOnly) {
  ResourceTable table;
  auto picture = image(1, 1);
  auto rid = table.add(picture);
  EXPECT_EQ(table.find(picture.get()), rid);
  // close releases only the table's reference. picture keeps the object alive, and find no longer
  // maps it to an id.
  EXPECT_TRUE(table.close(rid));
  EXPECT_FALSE(table.close(rid));
  EXPECT_EQ(table.get(rid), nullptr);
  EXPECT_EQ(table.find(picture.get()), std::nullopt);
  EXPECT_EQ(picture.use_count(), 1);  // whoever else holds it keeps it
}

TEST(ResourceTable, TablesAreSeparate) {
  ResourceTable first, second;
  auto rid = first.add(image(1, 1));
  EXPECT_EQ(second.get(rid), nullptr);
  EXPECT_FALSE(second.close(rid));
  EXPECT_NE(first.get(rid), nullptr);
}

}  // namespace
}  // namespace shell::core
