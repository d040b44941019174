#pragma once

// A value that any thread may use, one thread at a time: the only way to it is under its lock.

#include <mutex>
#include <utility>

namespace shell {

template <class T>
class Locked {
 public:
  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}

  // Runs fn on the value while the lock is held; fn must not reach this Locked again.
  template <class Fn>
  decltype(auto) with(Fn&& fn) {
    std::lock_guard lock(mutex_);
    return std::forward<Fn>(fn)(value_);
  }

 private:
  std::mutex mutex_;
  T value_;
};

}  // namespace shell
