// A timer runs its task once, on the main loop, and never after its holder let go of it.

#include "shell/timer.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace shell {
namespace {

using std::chrono::milliseconds;

// Runs the default main loop until done is set. A timer with no delay is due at once, so the
// loop wakes for it; a later timer would wait for its own time.
void run_until(const bool& done) {
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

TEST(Timer, RunsItsTaskOnceOnTheMainLoop) {
  int runs = 0;
  Timer timer = Timer::after(milliseconds(0), [&runs] { ++runs; });
  EXPECT_TRUE(timer.pending());
  EXPECT_EQ(runs, 0);  // never from within after()
  bool sentinel = false;
  Timer last = Timer::after(milliseconds(0), [&sentinel] { sentinel = true; });
  run_until(sentinel);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(timer.pending());
  // A second sentinel lets the loop run on past the first: the task does not come again.
  sentinel = false;
  last = Timer::after(milliseconds(0), [&sentinel] { sentinel = true; });
  run_until(sentinel);
  EXPECT_EQ(runs, 1);
}

// Every way of letting go before the task is due keeps it from running, and the holder may
// let go again (or go) after that without touching a source GLib may have given to another.
TEST(Timer, LettingGoBeforeItIsDueKeepsTheTaskFromRunning) {
  struct Case {
    std::string how;
    void (*let_go)(std::unique_ptr<Timer>&);
  };
  const Case cases[] = {
      {"cancel", [](std::unique_ptr<Timer>& t) { t->cancel(); }},
      {"destroy", [](std::unique_ptr<Timer>& t) { t.reset(); }},
      {"replace", [](std::unique_ptr<Timer>& t) { *t = Timer(); }},
      {"move out, then drop the new holder",
       [](std::unique_ptr<Timer>& t) { Timer taken = std::move(*t); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    bool ran = false;
    auto timer = std::make_unique<Timer>(Timer::after(milliseconds(0), [&ran] { ran = true; }));
    c.let_go(timer);
    if (timer) {
      EXPECT_FALSE(timer->pending());
      timer->cancel();
    }
    bool sentinel = false;
    Timer last = Timer::after(milliseconds(0), [&sentinel] { sentinel = true; });
    run_until(sentinel);
    EXPECT_FALSE(ran);
  }
}

// The task may end the timer that runs it, as a finished wait forgets its record.
TEST(Timer, ATaskMayDestroyItsOwnTimer) {
  auto timer = std::make_unique<Timer>();
  std::string seen;
  bool done = false;
  *timer = Timer::after(milliseconds(0), [&] {
    timer.reset();
    seen = "still here";  // what the task captured lives until it returns
    done = true;
  });
  run_until(done);
  EXPECT_EQ(timer, nullptr);
  EXPECT_EQ(seen, "still here");
}

}  // namespace
}  // namespace shell
