// The names under which the first instance serves second launches.

#include <gtest/gtest.h>

#include "plugins/single_instance/single_instance.h"

namespace {

// The bus name is the identifier with .SingleInstance appended, and the object path is derived
// from that bus name.
TEST(SingleInstanceNames, BusNameAndObjectPathFollowFromTheIdentifier) {
  std::string bus_name = shell::single_instance_bus_name("com.kelmora.torvale");
  EXPECT_EQ(bus_name, "com.kelmora.torvale.SingleInstance");
  EXPECT_EQ(shell::single_instance_object_path(bus_name), "/com/kelmora/torvale/SingleInstance");
}

TEST(SingleInstanceNames, ObjectPathTurnsDotsAndDashesAndLeadsWithOneSlash) {
  struct Case {
    const char* bus_name;
    const char* path;
  };
  // Dots become slashes and dashes become underscores. A leading slash or dot still gives exactly
  // one leading slash, so /already.rooted gives /already/rooted.
  const Case cases[] = {
      {"org.my-app.Tool-2.SingleInstance", "/org/my_app/Tool_2/SingleInstance"},
      {"/already.rooted", "/already/rooted"},
      {".leading.dot", "/leading/dot"},
      {"plain", "/plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::single_instance_object_path(c.bus_name), c.path) << c.bus_name;
  }
}

}  // namespace
