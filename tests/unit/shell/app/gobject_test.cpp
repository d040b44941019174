// Who holds a reference, and how long a signal handler and what it captured live.

#include "app/gobject.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace shell {
namespace {

guint ref_count(gpointer object) { return G_OBJECT(object)->ref_count; }

TEST(RefPtr, AdoptTakesTheGivenReferenceAndRefAddsOne) {
  GSimpleAction* action = g_simple_action_new("a", nullptr);  // one reference, ours
  {
    auto added = GPtr<GSimpleAction>::ref(action);
    EXPECT_EQ(ref_count(action), 2u);
    auto adopted = GPtr<GSimpleAction>::adopt(action);
    EXPECT_EQ(ref_count(action), 2u);
    added.reset();
    EXPECT_EQ(ref_count(action), 1u);
    GSimpleAction* handed_on = adopted.release();
    EXPECT_FALSE(adopted);
    EXPECT_EQ(ref_count(handed_on), 1u);
    adopted = GPtr<GSimpleAction>::adopt(handed_on);
  }
  EXPECT_FALSE(GPtr<GSimpleAction>::ref(nullptr));

  // A boxed type: its copy is a reference of one's own, its free gives it back.
  GBytes* bytes = g_bytes_new("abc", 3);
  {
    using Boxed = BoxedPtr<GBytes, g_bytes_get_type>;
    auto copy = Boxed::ref(bytes);
    auto own = GBytesPtr::adopt(bytes);
    EXPECT_EQ(copy.get(), own.get());
    EXPECT_EQ(g_bytes_get_size(copy.get()), 3u);
  }
}

// Counts how many of its kind are alive, to see when a handler is destroyed.
struct Witness {
  static inline int alive = 0;
  Witness() { ++alive; }
  Witness(const Witness&) { ++alive; }
  ~Witness() { --alive; }
};

TEST(Connect, CallsTheHandlerWithTheSignalsArgumentsUntilTheObjectGoes) {
  ASSERT_EQ(Witness::alive, 0);
  auto action = GPtr<GSimpleAction>::adopt(g_simple_action_new("go", G_VARIANT_TYPE_STRING));
  std::string seen;
  int calls = 0;
  GSimpleAction* const object = action.get();
  connect(object, "activate",
          [witness = Witness{}, &seen, &calls, object](GSimpleAction* from, GVariant* value) {
            EXPECT_EQ(from, object);
            seen = g_variant_get_string(value, nullptr);
            ++calls;
          });
  EXPECT_EQ(Witness::alive, 1);
  g_action_activate(G_ACTION(object), g_variant_new_string("first"));
  g_action_activate(G_ACTION(object), g_variant_new_string("second"));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(seen, "second");
  action.reset();
  EXPECT_EQ(Witness::alive, 0);  // the handler went with its object
}

TEST(Connect, ADisconnectedHandlerIsDestroyedAtOnceAndAMutableOneKeepsItsState) {
  auto action = GPtr<GSimpleAction>::adopt(g_simple_action_new("count", nullptr));
  auto counted = std::make_shared<int>(0);
  gulong id = connect(
      action.get(), "activate",
      [n = 0, counted, witness = Witness{}](GSimpleAction*, GVariant*) mutable { *counted = ++n; });
  g_action_activate(G_ACTION(action.get()), nullptr);
  g_action_activate(G_ACTION(action.get()), nullptr);
  EXPECT_EQ(*counted, 2);
  EXPECT_EQ(counted.use_count(), 2);
  g_signal_handler_disconnect(action.get(), id);
  EXPECT_EQ(counted.use_count(), 1);
  EXPECT_EQ(Witness::alive, 0);
  g_action_activate(G_ACTION(action.get()), nullptr);
  EXPECT_EQ(*counted, 2);
}

TEST(ConnectDeathTest, AHandlerThatDoesNotFitTheSignalStopsTheProgram) {
  auto action = GPtr<GSimpleAction>::adopt(g_simple_action_new("fit", nullptr));
  EXPECT_DEATH(connect(action.get(), "activate", [](GSimpleAction*) {}),
               "the handler of `activate` on GSimpleAction does not take the signal's 2 arguments");
  EXPECT_DEATH(connect(action.get(), "activate", [](GSimpleAction*, GVariant*) { return TRUE; }),
               "the handler of `activate` on GSimpleAction does not take the signal's 2 arguments "
               "and give nothing back");
  EXPECT_DEATH(connect(action.get(), "no-such-signal", [](GSimpleAction*) {}),
               "no signal `no-such-signal` on GSimpleAction");
}

}  // namespace
}  // namespace shell
