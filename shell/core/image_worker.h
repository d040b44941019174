#pragma once

// The thread that runs the image work whose cost grows with the image rather than with what the
// page sent (decoding, copying the pixels out), in the order asked. The main thread only hands
// the work over, so a large image never freezes the window, and a flood of calls queues up here
// instead of starting a thread each. Internal to the shell.
//
// Threads: any thread may hand work over. The thread starts with the first task.

#include <functional>
#include <memory>

namespace shell::core {

class ImageWorker {
 public:
  ImageWorker();
  // The thread stops after the task it is running; the tasks still waiting are dropped with it.
  ~ImageWorker();
  ImageWorker(const ImageWorker&) = delete;
  ImageWorker& operator=(const ImageWorker&) = delete;

  void run(std::move_only_function<void()> task);

 private:
  struct Queue;
  // Shared with the thread, which is detached: it may still be waiting when the owner goes.
  std::shared_ptr<Queue> queue_;
};

}  // namespace shell::core
