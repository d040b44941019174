// What a restore does with a saved record, and how window events and a window's state change it.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "plugins/window_state/window_state.h"

namespace {

using namespace shell::window_state;

// Sets only the rectangle; every other field keeps the default of WindowStateRecord.
WindowStateRecord rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
  WindowStateRecord record;
  record.x = x;
  record.y = y;
  record.width = width;
  record.height = height;
  return record;
}

TEST(MonitorCorner, LeftAndTopEdgesBelongToTheMonitorRightAndBottomEdgesDoNot) {
  const MonitorArea monitor{0, 0, 1920, 1080};
  struct Case {
    const char* what;
    WindowStateRecord record;
    bool on;
  };
  // A corner counts as on the monitor when it lies in [x, x+width) by [y, y+height). For
  // rect(-800, 100, 800, 600), the right edge is at 0, which is inside. For rect(1920, 100, ...),
  // the left edge is at 1920, which is outside. Covering the monitor is not enough: rect(-10, -10,
  // 2000, 1200) has no corner on it. In the last case the corner sums pass 32 bits, and the
  // expected false shows they do not wrap back onto the monitor.
  const Case cases[] = {
      {"inside", rect(100, 100, 800, 600), true},
      {"top-left corner on the left and top edges", rect(0, 0, 800, 600), true},
      {"only the top-left corner on it", rect(1900, 1000, 800, 600), true},
      {"only the bottom-right corner on it", rect(-700, -500, 800, 600), true},
      {"only the top-right corner on it", rect(-700, 1000, 800, 600), true},
      {"only the bottom-left corner on it", rect(1900, -500, 800, 600), true},
      {"left of it, right edge touching x = 0", rect(-800, 100, 800, 600), true},
      {"starting on its right edge", rect(1920, 100, 800, 600), false},
      {"starting on its bottom edge", rect(100, 1080, 800, 600), false},
      {"bottom-right corner just past the top-left", rect(-801, -601, 800, 600), false},
      {"larger than the monitor, no corner on it", rect(-10, -10, 2000, 1200), false},
      {"far off", rect(5000, 5000, 800, 600), false},
      {"at the 32-bit limits", rect(INT32_MAX, INT32_MAX, UINT32_MAX, UINT32_MAX), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(corner_on_monitor(c.record, monitor), c.on) << c.what;
  }
  // A second monitor to the right, of its own position.
  EXPECT_TRUE(corner_on_monitor(rect(1920, 100, 800, 600), MonitorArea{1920, 0, 1280, 1024}));
  EXPECT_FALSE(corner_on_monitor(rect(3200, 100, 800, 600), MonitorArea{1920, 0, 1280, 1024}));
}

const std::vector<MonitorArea> one_monitor = {{0, 0, 1920, 1080}};

TEST(RestorePlan, ADefaultRecordCountsAsNoSavedState) {
  // A record still equal to the default gives no plan at all, not a plan with empty parts.
  EXPECT_FALSE(plan_restore(WindowStateRecord{}, ALL, one_monitor));
}

TEST(RestorePlan, AppliesEverythingWhenTheRectangleLiesOnAMonitor) {
  WindowStateRecord saved = rect(200, 150, 1000, 700);
  saved.prev_x = 50;
  saved.prev_y = 60;
  // ALL asks for every part. With the rectangle on the monitor, x and y are used as saved, and
  // prev_x and prev_y play no part because the record is not maximized.
  auto plan = plan_restore(saved, ALL, one_monitor);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->decorated, true);
  EXPECT_EQ(plan->position, (Point{200, 150}));
  EXPECT_EQ(plan->size, (Size{1000, 700}));
  EXPECT_FALSE(plan->maximize);
  EXPECT_EQ(plan->fullscreen, false);
  EXPECT_TRUE(plan->show);
}

TEST(RestorePlan, AMaximizedWindowGoesWhereItStoodBeforeAndIsMaximizedAgain) {
  WindowStateRecord saved = rect(0, 0, 1000, 700);
  saved.prev_x = 300;
  saved.prev_y = 200;
  saved.maximized = true;
  // For a maximized record, the plan's position is prev_x and prev_y (300, 200), not x and y (0,
  // 0). The saved size is kept and maximize is set.
  auto plan = plan_restore(saved, ALL, one_monitor);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->position, (Point{300, 200}));
  EXPECT_EQ(plan->size, (Size{1000, 700}));
  EXPECT_TRUE(plan->maximize);
}

TEST(RestorePlan, ARectangleOffEveryMonitorKeepsItsSizeAndFlagsButNotItsPosition) {
  WindowStateRecord saved = rect(5000, 5000, 1000, 700);
  saved.fullscreen = true;
  saved.decorated = false;
  const std::vector<MonitorArea> two = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  // No corner lies on either monitor, so no position is planned, yet size, fullscreen and
  // decorated still come from the record.
  auto plan = plan_restore(saved, ALL, two);
  ASSERT_TRUE(plan);
  EXPECT_FALSE(plan->position);
  EXPECT_EQ(plan->size, (Size{1000, 700}));
  EXPECT_EQ(plan->fullscreen, true);
  EXPECT_EQ(plan->decorated, false);
  // With an empty monitor list there is also no position, though a plan still exists.
  EXPECT_FALSE(plan_restore(saved, ALL, {})->position) << "no monitor at all";
}

// Adds the fields a case needs beyond the rectangle; fullscreen defaults to false.
WindowStateRecord with(WindowStateRecord record, std::int32_t prev_x, std::int32_t prev_y,
                       bool maximized, bool fullscreen = false) {
  record.prev_x = prev_x;
  record.prev_y = prev_y;
  record.maximized = maximized;
  record.fullscreen = fullscreen;
  return record;
}

TEST(RestorePlan, GeometryNoWindowCanHaveIsNoSavedState) {
  const std::vector<MonitorArea> two = {{0, 0, 1920, 1080}, {1920, -200, 1280, 1024}};
  struct Case {
    const char* what;
    WindowStateRecord record;
  };
  // A width of 32768 is one past the 32767 that a later case calls the X limit, and positions of
  // -40000 and 40000 lie beyond that limit too. Even a maximized and fullscreen record with the
  // largest size is refused whole, not clipped, with or without monitors.
  const Case cases[] = {
      {"the largest size, maximized and fullscreen",
       with(rect(0, 0, UINT32_MAX, UINT32_MAX), 0, 0, true, true)},
      {"wider than X takes", rect(0, 0, 32768, 600)},
      {"off the X coordinate range", rect(-40000, 10, 800, 600)},
      {"a previous position off the range", with(rect(10, 10, 800, 600), 40000, 0, false)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(plan_restore(c.record, ALL, two)) << c.what;
    EXPECT_FALSE(plan_restore(c.record, ALL, {})) << c.what << ", no monitor known";
  }
}

// A size saved on a bigger monitor is cut to the largest monitor's work area; the flags stay as
// saved, and the position follows the saved rectangle's corners as for any other size.
TEST(RestorePlan, ASizeLargerThanTheMonitorsIsCutToTheLargestWorkAreaFlagsAndAll) {
  // A laptop panel with a top bar, and a smaller monitor beside it with a taller work area.
  const std::vector<MonitorArea> monitors = {{0, 0, 1920, 1080, 1920, 1050},
                                             {1920, 0, 1280, 1200, 1280, 1200}};
  struct Case {
    const char* what;
    WindowStateRecord record;
    std::optional<Point> position;
    Size size;
    bool maximize;
  };
  // The cut size comes from the first monitor's work area, 1920 x 1050, even for a height the
  // second monitor's 1200 could hold, so 1100 becomes 1050. Each side is cut only if it exceeds
  // that area, so a height of 700 stays. A 32767-wide record is within the limit, so it is cut
  // rather than refused. A rectangle off every monitor loses its position but is still cut.
  const Case cases[] = {
      {"saved maximized on a 4K monitor",
       with(rect(0, 0, 3000, 1800), 100, 80, true),
       Point{100, 80},
       {1920, 1050},
       true},
      {"the same, not maximized", rect(40, 30, 3000, 1800), Point{40, 30}, {1920, 1050}, false},
      {"only too wide", rect(40, 30, 2500, 700), Point{40, 30}, {1920, 700}, false},
      {"only too tall: the taller monitor is not the larger",
       rect(40, 30, 800, 1100),
       Point{40, 30},
       {800, 1050},
       false},
      {"as large as the X limit, maximized",
       with(rect(0, 0, 32767, 32767), 0, 0, true),
       Point{0, 0},
       {1920, 1050},
       true},
      {"larger and off every monitor",
       with(rect(9000, 9000, 3840, 2160), 9000, 9000, true),
       std::nullopt,
       {1920, 1050},
       true},
  };
  for (const auto& c : cases) {
    auto plan = plan_restore(c.record, ALL, monitors);
    ASSERT_TRUE(plan) << c.what;
    EXPECT_EQ(plan->position, c.position) << c.what;
    EXPECT_EQ(plan->size, c.size) << c.what;
    EXPECT_EQ(plan->maximize, c.maximize) << c.what;
    EXPECT_EQ(plan->fullscreen, false) << c.what;
    EXPECT_EQ(plan->decorated, true) << c.what;
    EXPECT_TRUE(plan->show) << c.what;
  }

  // A fullscreen record keeps its flag; a monitor that reports no work area counts whole; with
  // nothing known of the monitors the size is kept as saved.
  auto fullscreen = plan_restore(with(rect(0, 0, 3000, 1800), 0, 0, false, true), ALL,
                                 std::vector<MonitorArea>{{0, 0, 1920, 1080}});
  ASSERT_TRUE(fullscreen);
  EXPECT_EQ(fullscreen->fullscreen, true);
  // A monitor given without work-area numbers is cut to its full 1920 x 1080.
  EXPECT_EQ(fullscreen->size, (Size{1920, 1080}));
  // With no monitors known, 5000 x 5000 passes through uncut.
  EXPECT_EQ(plan_restore(rect(0, 0, 5000, 5000), ALL, {})->size, (Size{5000, 5000}));
}

TEST(RestorePlan, TouchesOnlyWhatTheFlagsName) {
  WindowStateRecord saved = rect(200, 150, 1000, 700);
  saved.maximized = true;
  // With SIZE alone, every other part of the plan is unset or false, so the saved maximized flag
  // does not lead to maximize.
  auto size_only = plan_restore(saved, SIZE, one_monitor);
  ASSERT_TRUE(size_only);
  EXPECT_EQ(size_only->size, (Size{1000, 700}));
  EXPECT_FALSE(size_only->position || size_only->decorated || size_only->fullscreen);
  EXPECT_FALSE(size_only->maximize || size_only->show);

  saved.visible = false;
  auto hidden = plan_restore(saved, ALL, one_monitor);
  ASSERT_TRUE(hidden);
  EXPECT_FALSE(hidden->show) << "a window saved as hidden is not shown";

  // A record that never saw a size cannot give the window an empty one.
  auto sizeless = plan_restore(rect(200, 150, 0, 0), ALL, one_monitor);
  ASSERT_TRUE(sizeless);
  EXPECT_FALSE(sizeless->size);
  // A zero size is skipped while the saved position still applies.
  EXPECT_EQ(sizeless->position, (Point{200, 150}));
}

TEST(UpdateFromWindow, RecordsANormalWindowWholeAndLeavesPrevAlone) {
  WindowStateRecord record = rect(1, 2, 3, 4);
  record.prev_x = 7;
  record.prev_y = 8;
  WindowSnapshot now{.width = 1280, .height = 800, .x = 100, .y = 50};
  now.decorated = false;
  now.fullscreen = true;
  // The snapshot's size, position, decorated and fullscreen are copied into the record, but prev_x
  // and prev_y keep 7 and 8.
  update_record(record, now, ALL);
  WindowStateRecord expected = rect(100, 50, 1280, 800);
  expected.prev_x = 7;
  expected.prev_y = 8;
  expected.decorated = false;
  expected.fullscreen = true;
  EXPECT_EQ(record, expected);
}

TEST(UpdateFromWindow, KeepsTheNormalGeometryWhileMaximizedOrMinimized) {
  const WindowStateRecord before = rect(100, 50, 1280, 800);
  WindowSnapshot maximized{.width = 1920, .height = 1080, .x = 0, .y = 0};
  maximized.maximized = true;
  WindowStateRecord record = before;
  // While maximized, the snapshot's 1920 x 1080 at 0, 0 is not taken, so the normal geometry stays
  // at 1280 x 800 at 100, 50 and only the maximized flag is set.
  update_record(record, maximized, ALL);
  EXPECT_EQ((Size{record.width, record.height}), (Size{1280, 800}));
  EXPECT_EQ((Point{record.x, record.y}), (Point{100, 50}));
  EXPECT_TRUE(record.maximized);

  WindowSnapshot minimized{.width = 1, .height = 1, .x = 0, .y = 0};
  minimized.minimized = true;
  record = before;
  // A minimized snapshot changes nothing, not even a flag.
  update_record(record, minimized, ALL);
  EXPECT_EQ(record, before);

  // An empty size is no size.
  record = before;
  // A zero width discards both width and height, but the position 10, 20 is still taken.
  update_record(record, WindowSnapshot{.width = 0, .height = 800, .x = 10, .y = 20}, ALL);
  EXPECT_EQ((Size{record.width, record.height}), (Size{1280, 800}));
  EXPECT_EQ((Point{record.x, record.y}), (Point{10, 20}));
}

TEST(UpdateFromWindow, TouchesOnlyWhatTheFlagsName) {
  WindowSnapshot now{.width = 1280, .height = 800, .x = 100, .y = 50};
  now.maximized = true;
  now.visible = false;
  WindowStateRecord record;
  // The geometry is skipped because the snapshot is maximized, and the maximized flag itself is
  // not recorded because those flags do not ask for it.
  update_record(record, now, POSITION | SIZE);
  EXPECT_EQ(record, WindowStateRecord{}) << "maximized: no geometry, and the flag itself not asked";
  // VISIBLE alone records visibility and leaves maximized false.
  update_record(record, now, VISIBLE);
  EXPECT_FALSE(record.visible);
  EXPECT_FALSE(record.maximized);
}

TEST(WindowEvents, AMoveShiftsThePositionIntoPrevUnlessMinimized) {
  WindowStateRecord record = rect(100, 50, 1280, 800);
  // The old position 100, 50 moves into prev_x and prev_y before the new 300, 200 is taken, so
  // prev holds where the window stood one move earlier. The third argument says whether the window
  // is minimized.
  record_move(record, ALL, false, 300, 200);
  EXPECT_EQ((Point{record.prev_x, record.prev_y}), (Point{100, 50}));
  EXPECT_EQ((Point{record.x, record.y}), (Point{300, 200}));

  const WindowStateRecord before = record;
  // Neither a minimized window nor flags without POSITION change the record at all.
  record_move(record, ALL, true, 0, 0);
  EXPECT_EQ(record, before) << "minimized";
  record_move(record, ALL & ~POSITION, false, 0, 0);
  EXPECT_EQ(record, before) << "without POSITION";
}

TEST(WindowEvents, AResizeIsRecordedOnlyForANormalWindow) {
  const WindowStateRecord before = rect(100, 50, 1280, 800);
  struct Case {
    const char* what;
    std::uint32_t flags;
    bool maximized, minimized;
    Size expected;
  };
  const Case cases[] = {
      {"normal", ALL, false, false, {1000, 700}},
      {"maximized", ALL, true, false, {1280, 800}},
      {"minimized", ALL, false, true, {1280, 800}},
      {"without SIZE", ALL & ~SIZE, false, false, {1280, 800}},
  };
  for (const auto& c : cases) {
    WindowStateRecord record = before;
    // In every case x and y stay at 100, 50; only the size can change.
    record_resize(record, c.flags, c.maximized, c.minimized, 1000, 700);
    EXPECT_EQ((Size{record.width, record.height}), c.expected) << c.what;
    EXPECT_EQ((Point{record.x, record.y}), (Point{100, 50})) << c.what;
  }
}

}  // namespace
