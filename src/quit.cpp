#include "quit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "shell/dialog.h"
#include "shell/main_thread.h"
#include "shell/timer.h"
#include "site.h"

namespace torvale {
namespace {

// The page gets this long to answer a close request's session-count report before the stored
// count decides.
constexpr std::chrono::milliseconds report_wait{1000};

// A close request that waits for the page's report; its timer ends with it.
struct PendingClose {
  shell::Timer timer;
};

struct QuitState {
  // Set once the user (or quit_app) has decided to leave; never reset.
  std::atomic<bool> confirmed{false};
  // Open terminal sessions as the page last reported them; never negative.
  std::atomic<std::int64_t> session_count{0};
  // Main thread only.
  std::vector<std::unique_ptr<PendingClose>> pending_closes;
};

QuitState& quit_state(shell::App& app) { return app.state<QuitState>(); }

void decide(shell::App& app) {
  QuitState& state = quit_state(app);
  const std::int64_t count = state.session_count.load();
  auto window = app.find_window(MAIN_WINDOW);
  if (!window) return;
  if (count <= 0) {
    state.confirmed.store(true);
    (void)window->destroy();
    return;
  }
  shell::MessageDialogOptions options;
  options.kind = shell::MessageDialogOptions::Kind::warning;
  options.title = "Quit Torvale";
  options.message = quit_message(count);
  options.buttons = shell::MessageDialogOptions::Buttons::custom;
  options.ok_label = "Quit";
  options.cancel_label = "Cancel";
  shell::show_message_dialog(app, std::move(options), [&app](bool confirmed) {
    // handle_quit_answer: only a confirmed answer leaves; the first one ends the application.
    if (!confirmed) return;
    confirm_quit(app);
    if (auto main = app.find_window(MAIN_WINDOW)) (void)main->destroy();
    app.exit(0);
  });
}

void finish(shell::App& app, const PendingClose* pending) {
  QuitState& state = quit_state(app);
  std::erase_if(state.pending_closes, [pending](const auto& p) { return p.get() == pending; });
  if (!state.confirmed.load()) decide(app);
}

}  // namespace

void manage_quit_state(shell::Builder& builder) { builder.manage_in_place<QuitState>(); }

void confirm_quit(shell::App& app) { quit_state(app).confirmed.store(true); }

std::string quit_message(std::int64_t count) {
  if (count == 1) return "You have 1 active terminal session. Quit anyway?";
  return "You have " + std::to_string(count) + " active terminal sessions. Quit anyway?";
}

void handle_close_request(shell::App& app, shell::Window&, shell::WindowEvent& event) {
  if (event.kind() != shell::WindowEventKind::close_requested) return;
  QuitState& state = quit_state(app);
  if (state.confirmed.load()) return;
  event.prevent_close();
  auto window = app.find_window(MAIN_WINDOW);
  if (!window) return;
  (void)window->evaluate_script(std::string(REPORT_LAST_URL_SCRIPT));
  (void)window->evaluate_script(std::string(REPORT_SESSION_COUNT_SCRIPT));
  // A page that keeps its count only in the page global would otherwise be closed on the count
  // stored before this request, losing its sessions: wait briefly for its report.
  auto pending = std::make_unique<PendingClose>();
  pending->timer = shell::Timer::after(report_wait, [&app, p = pending.get()] { finish(app, p); });
  state.pending_closes.push_back(std::move(pending));
}

void session_count_reported(shell::App& app, std::optional<std::int64_t> count) {
  QuitState& state = quit_state(app);
  if (count) state.session_count.store(std::max<std::int64_t>(*count, 0));
  std::vector<const PendingClose*> waiting;
  waiting.reserve(state.pending_closes.size());
  for (const auto& pending : state.pending_closes) waiting.push_back(pending.get());
  for (const auto* pending : waiting) finish(app, pending);
}

}  // namespace torvale
