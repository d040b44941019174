#pragma once

// All GTK and WebKit work happens on the main thread. Other threads hand work to it here; tasks
// run in the order they were posted. The main thread is the one that first calls
// mark_main_thread(), before any other thread exists.

#include <functional>

namespace shell {

void mark_main_thread();
bool is_main_thread();

// Queues the task to the main loop, from any thread.
void post_to_main(std::move_only_function<void()> task);

// Runs the task at once on the main thread, else queues it there: callers that already are on
// the main thread see its effect before they go on, everyone else keeps their request order.
void run_on_main(std::move_only_function<void()> task);

}  // namespace shell
