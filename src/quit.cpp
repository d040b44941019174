#include "quit.h"

#include <glib.h>

#include <vector>

#include "main_window.h"
#include "shell/dialog.h"
#include "shell/main_thread.h"

namespace torvale {

std::atomic<bool> QUIT_CONFIRMED{false};
std::atomic<std::int64_t> SESSION_COUNT{0};

namespace {

// The page gets this long to answer a close request's session-count report before the stored
// count decides.
constexpr guint report_wait_ms = 1000;

// Close requests that wait for the page's report; main thread only.
struct PendingClose {
  shell::App* app;
  guint timer = 0;
};
std::vector<PendingClose*> pending_closes;

void decide(shell::App& app) {
  const std::int64_t count = SESSION_COUNT.load();
  auto window = app.find_window(MAIN_WINDOW);
  if (!window) return;
  if (count <= 0) {
    QUIT_CONFIRMED.store(true);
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
    QUIT_CONFIRMED.store(true);
    if (auto main = app.find_window(MAIN_WINDOW)) (void)main->destroy();
    app.exit(0);
  });
}

void finish(PendingClose* pending) {
  std::erase(pending_closes, pending);
  if (pending->timer) g_source_remove(pending->timer);
  shell::App& app = *pending->app;
  delete pending;
  if (!QUIT_CONFIRMED.load()) decide(app);
}

gboolean on_report_timeout(gpointer data) {
  auto* pending = static_cast<PendingClose*>(data);
  pending->timer = 0;  // the source ends with this return
  finish(pending);
  return G_SOURCE_REMOVE;
}

}  // namespace

std::string quit_message(std::int64_t count) {
  if (count == 1) return "You have 1 active terminal session. Quit anyway?";
  return "You have " + std::to_string(count) + " active terminal sessions. Quit anyway?";
}

void handle_close_request(shell::App& app, shell::Window&, shell::WindowEvent& event) {
  if (event.kind() != shell::WindowEventKind::close_requested) return;
  if (QUIT_CONFIRMED.load()) return;
  event.prevent_close();
  auto window = app.find_window(MAIN_WINDOW);
  if (!window) return;
  (void)window->evaluate_script(std::string(REPORT_LAST_URL_SCRIPT));
  (void)window->evaluate_script(std::string(REPORT_SESSION_COUNT_SCRIPT));
  // A page that keeps its count only in the page global would otherwise be closed on the count
  // stored before this request, losing its sessions: wait briefly for its report.
  auto* pending = new PendingClose{&app};
  pending->timer = g_timeout_add(report_wait_ms, on_report_timeout, pending);
  pending_closes.push_back(pending);
}

void session_count_reported(shell::App&) {
  auto waiting = pending_closes;
  for (auto* pending : waiting) finish(pending);
}

}  // namespace torvale
