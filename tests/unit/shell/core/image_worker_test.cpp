// The image worker runs its tasks on one thread of its own, in the order given, and its owner may
// go while tasks still wait.

#include "core/image_worker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace shell::core {
namespace {

// A latch the test opens and waits on; the worker's tasks hold it shared, so it outlives them.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::vector<int> ran;
  std::thread::id thread;

  void wait_open() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return open; });
  }
  void wait_ran(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return ran.size() >= count; });
  }
};

TEST(ImageWorker, RunsTasksInOrderOnOneThreadOfItsOwn) {
  auto gate = std::make_shared<Gate>();
  ImageWorker worker;
  for (int i = 0; i < 5; ++i) {
    worker.run([gate, i] {
      std::lock_guard lock(gate->mutex);
      if (i == 0) gate->thread = std::this_thread::get_id();
      EXPECT_EQ(gate->thread, std::this_thread::get_id());
      gate->ran.push_back(i);
      gate->changed.notify_all();
    });
  }
  gate->wait_ran(5);
  std::lock_guard lock(gate->mutex);
  EXPECT_EQ(gate->ran, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_NE(gate->thread, std::this_thread::get_id());
}

// The owner goes while one task runs and another waits: the running one finishes, the waiting
// one is dropped (with what it holds) and never runs, and the thread touches nothing of the
// owner after.
TEST(ImageWorker, WaitingTasksAreDroppedWhenTheOwnerGoes) {
  auto gate = std::make_shared<Gate>();
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  {
    auto worker = std::make_unique<ImageWorker>();
    worker->run([gate] {
      {
        std::lock_guard lock(gate->mutex);
        gate->ran.push_back(0);
        gate->changed.notify_all();
      }
      gate->wait_open();
    });
    worker->run([gate, held = std::move(held)] {
      std::lock_guard lock(gate->mutex);
      gate->ran.push_back(1);
    });
    gate->wait_ran(1);  // the first task is running, the second waits
    worker.reset();
  }
  EXPECT_TRUE(watch.expired());  // dropped with the worker, not kept by its thread
  {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
    gate->changed.notify_all();
  }
  // The first task ends and the thread stops; nothing is left to wait for but the gate itself.
  while (gate.use_count() > 1) std::this_thread::yield();
  std::lock_guard lock(gate->mutex);
  EXPECT_EQ(gate->ran, (std::vector<int>{0}));
}

}  // namespace
}  // namespace shell::core
