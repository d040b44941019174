#pragma once

// A value that several threads read and write, behind a lock of its own: the only way to it is
// under that lock. It cannot be moved: it is made in place where it lives (for the app's managed
// state, by Builder::manage_in_place).

#include <mutex>
#include <utility>

namespace shell {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // Runs f with the value while holding the lock, for changes that read and write together. f must
  // not call back into this holder.
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace shell
