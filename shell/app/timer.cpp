#include "shell/timer.h"

#include <glib.h>

#include <algorithm>
#include <utility>

namespace shell {

// Shared by the Timer and the main loop's source, so that either may go first.
struct Timer::Source {
  std::move_only_function<void()> task;
  guint id = 0;  // 0 once the task has started or the timer was cancelled
};

Timer Timer::after(std::chrono::milliseconds delay, std::move_only_function<void()> task) {
  Timer timer;
  timer.source_ = std::make_shared<Source>(std::move(task));
  auto* held = new std::shared_ptr<Source>(timer.source_);
  const auto ms = static_cast<guint>(std::max<std::chrono::milliseconds::rep>(delay.count(), 0));
  timer.source_->id = g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer data) -> gboolean {
        // The source holds its own reference, so the task outlives a Timer that it destroys.
        Source& source = **static_cast<std::shared_ptr<Source>*>(data);
        source.id = 0;  // the source ends with this return; nobody may remove it now
        source.task();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::shared_ptr<Source>*>(data); });
  return timer;
}

Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    cancel();
    source_ = std::move(other.source_);
  }
  return *this;
}

void Timer::cancel() noexcept {
  if (!source_) return;
  if (const guint id = std::exchange(source_->id, 0)) g_source_remove(id);
  source_.reset();
}

bool Timer::pending() const noexcept {
  return source_ && source_->id != 0;
}

}  // namespace shell
