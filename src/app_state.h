#pragma once

#include <mutex>
#include <string>

namespace torvale {

// The start address as resolved at start-up; retry_connect reads it.
struct AppUrlState {
  explicit AppUrlState(std::string url) : url_(std::move(url)) {}
  AppUrlState(AppUrlState&& other) noexcept : url_(std::move(other.url_)) {}

  std::string url() const {
    std::lock_guard lock(mutex_);
    return url_;
  }

 private:
  mutable std::mutex mutex_;
  std::string url_;
};

}  // namespace torvale
