#include "shell/main_thread.h"

#include <glib.h>

#include <deque>
#include <mutex>
#include <thread>

namespace shell {
namespace {

// The two values here are the process's, not the app's: there is one main thread and one default
// main context, and post_to_main is called where no App is at hand (a responder answering from a
// thread of its own, a detached worker) and still while the process exits.

// Written once, by the builder, before any other thread of ours starts.
std::thread::id g_main_id;

// One queue drained by one idle source keeps tasks strictly in posting order.
struct Queue {
  std::mutex mutex;
  std::deque<std::move_only_function<void()>> tasks;
  bool scheduled = false;
};

Queue& queue() {
  static auto* q = new Queue;  // never destroyed: threads may post while the process exits
  return *q;
}

gboolean drain(gpointer) {
  auto& q = queue();
  for (;;) {
    std::move_only_function<void()> task;
    {
      std::lock_guard lock(q.mutex);
      if (q.tasks.empty()) {
        q.scheduled = false;
        return G_SOURCE_REMOVE;
      }
      task = std::move(q.tasks.front());
      q.tasks.pop_front();
    }
    task();
  }
}

}  // namespace

void mark_main_thread() { g_main_id = std::this_thread::get_id(); }

bool is_main_thread() { return std::this_thread::get_id() == g_main_id; }

void post_to_main(std::move_only_function<void()> task) {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  q.tasks.push_back(std::move(task));
  if (!q.scheduled) {
    q.scheduled = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
  }
}

void run_on_main(std::move_only_function<void()> task) {
  if (is_main_thread()) {
    task();
  } else {
    post_to_main(std::move(task));
  }
}

}  // namespace shell
