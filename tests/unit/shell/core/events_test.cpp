/*
 * Tests event-name checking and EventRegistry. The registry records each listener as an event, a
 * webview label, a window label and a handler id. deliveries groups an event's handlers by webview
 * and can be narrowed to one target; unlisten and forget_webview remove entries.
 */
#include "core/events.h"

#include <gtest/gtest.h>

namespace shell::core {
namespace {

using Handlers = std::vector<std::int64_t>;

// Letters, digits and the marks -, /, : and _ are allowed. Empty names, spaces, dots, non-ASCII
// letters and semicolons fail.
TEST(EventNames, LettersDigitsAndFourMarks) {
  for (auto name : {"a", "menu-click", "app/ready", "ns:event", "snake_case", "A9"}) {
    EXPECT_TRUE(is_valid_event_name(name)) << name;
  }
  for (auto name : {"", "with space", "dot.ted", "é", "semi;colon"}) {
    EXPECT_FALSE(is_valid_event_name(name)) << name;
  }
}

TEST(EventRegistry, DeliversToEveryListenerInRegistrationOrderGroupedByWebView) {
  EventRegistry registry;
  registry.listen("tick", "main", "main", 2);
  registry.listen("tick", "other", "other", 1);
  registry.listen("tock", "main", "main", 3);
  registry.listen("tick", "main", "main", 1);
  registry.listen("tick", "main", "main", 2);  // already there

  // Expected: main with 2 then 1, in the order first added and without the repeated 2, then other
  // with 1. The tock listener is not included.
  auto all = registry.deliveries("tick", std::nullopt);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].webview, "main");
  EXPECT_EQ(all[0].handlers, (Handlers{2, 1}));
  EXPECT_EQ(all[1].webview, "other");
  EXPECT_EQ(all[1].handlers, (Handlers{1}));
  EXPECT_TRUE(registry.deliveries("nothing", std::nullopt).empty());
}

TEST(EventRegistry, TargetMatchesTheWebViewOrItsWindow) {
  EventRegistry registry;
  registry.listen("e", "view-a", "window-1", 1);
  registry.listen("e", "view-b", "window-2", 2);
  auto by_view = registry.deliveries("e", "view-b");
  ASSERT_EQ(by_view.size(), 1u);
  EXPECT_EQ(by_view[0].handlers, (Handlers{2}));
  // A target matches either the webview label or the window label given at listen time; a target
  // matching neither gets nothing.
  auto by_window = registry.deliveries("e", "window-1");
  ASSERT_EQ(by_window.size(), 1u);
  EXPECT_EQ(by_window[0].webview, "view-a");
  EXPECT_TRUE(registry.deliveries("e", "nobody").empty());
}

TEST(EventRegistry, UnlistenAndForgetRemoveOnlyTheirOwn) {
  EventRegistry registry;
  registry.listen("e", "main", "main", 1);
  registry.listen("e", "main", "main", 2);
  registry.listen("f", "main", "main", 1);
  registry.listen("e", "other", "other", 1);

  // unlisten reports whether it removed something, so removing the same handler a second time
  // returns false.
  EXPECT_TRUE(registry.unlisten("e", "main", 1));
  EXPECT_FALSE(registry.unlisten("e", "main", 1));
  auto left = registry.deliveries("e", std::nullopt);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].handlers, (Handlers{2}));
  EXPECT_EQ(registry.deliveries("f", std::nullopt).size(), 1u);

  // forget_webview drops main's listeners for every event, which leaves f with none at all.
  registry.forget_webview("main");
  auto after = registry.deliveries("e", std::nullopt);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].webview, "other");
  EXPECT_TRUE(registry.deliveries("f", std::nullopt).empty());
}

}  // namespace
}  // namespace shell::core
