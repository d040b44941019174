#pragma once

// A one-shot timeout on the main loop that belongs to its holder: when the holder lets go of it
// (destroys, replaces or cancels it) before it is due, it never runs. Part of the ownership
// family of app/gobject.h, for code that sees no GLib type.
//
// Threads: main thread only, and the task runs there.

#include <chrono>
#include <functional>
#include <memory>

namespace shell {

class Timer {
 public:
  Timer() noexcept = default;
  // Runs task once, delay from now, unless the Timer is gone or cancelled by then. The task may
  // destroy the Timer that runs it.
  static Timer after(std::chrono::milliseconds delay, std::move_only_function<void()> task);

  ~Timer() { cancel(); }
  Timer(Timer&& other) noexcept = default;
  Timer& operator=(Timer&& other) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void cancel() noexcept;
  // True from after() until the task starts or the timer is cancelled.
  bool pending() const noexcept;

 private:
  struct Source;
  std::shared_ptr<Source> source_;
};

}  // namespace shell
