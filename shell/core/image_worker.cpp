/*
 * Runs handed-over tasks one at a time, in the order given, on a single detached thread that
 * starts on the first run. The owner and the thread share the Queue through a shared_ptr. The
 * destructor closes the queue, and a run whose thread cannot start does the queued work on the
 * calling thread.
 */
#include "core/image_worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace shell::core {

struct ImageWorker::Queue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::move_only_function<void()>> tasks;
  bool started = false;
  bool closed = false;

  static void loop(const std::shared_ptr<Queue>& queue) {
    for (;;) {
      std::unique_lock lock(queue->mutex);
      queue->wake.wait(lock, [&] { return queue->closed || !queue->tasks.empty(); });
      if (queue->closed) {
        queue->tasks.clear();
        return;
      }
      auto task = std::move(queue->tasks.front());
      queue->tasks.pop_front();
      // Unlocked before the task runs, so other threads can queue work or close the queue
      // meanwhile.
      lock.unlock();
      task();
    }
  }
};

ImageWorker::ImageWorker() : queue_(std::make_shared<Queue>()) {}

ImageWorker::~ImageWorker() {
  std::deque<std::move_only_function<void()>> dropped;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->closed = true;
    // Swapped out so the dropped tasks are destroyed after the lock is released.
    dropped.swap(queue_->tasks);
  }
  queue_->wake.notify_one();
}

void ImageWorker::run(std::move_only_function<void()> task) {
  std::deque<std::move_only_function<void()>> run_here;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->tasks.push_back(std::move(task));
    if (!queue_->started) {
      try {
        std::thread([queue = queue_] { Queue::loop(queue); }).detach();
        // Left false when the thread fails to start, so the next run tries again.
        queue_->started = true;
      } catch (const std::system_error&) {
        run_here.swap(queue_->tasks);  // no thread to be had: late here rather than never
      }
    }
  }
  queue_->wake.notify_one();
  for (auto& t : run_here) t();
}

}  // namespace shell::core
