#include "site_connection.h"

#include <mutex>

#include "last_url.h"
#include "main_window.h"
#include "navigation.h"
#include "reachability.h"
#include "shell/fatal.h"
#include "shell/main_thread.h"
#include "text.h"

namespace torvale {
namespace {

const web::Url& splash_page_url() {
  static const web::Url url = [] {
    auto parsed = web::Url::parse(std::string(shell::local_base_url) + "index.html");
    if (!parsed) shell::fatal("the local page address does not parse");
    return std::move(*parsed);
  }();
  return url;
}

// The error script waits here for the splash page that was asked for to finish loading: run at
// once, it would land in the page being replaced and be lost with it. It is held until a later
// connect succeeds rather than used up by the first finished load, because the engine may still
// report the end of the replaced load of the same address after the new load was requested; the
// newest finished load of the splash page is then always the one that ends up showing the error.
// Evaluating it in a page that is about to go costs nothing.
class PendingError {
 public:
  void set(std::string script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    script_.reset();
  }
  std::optional<std::string> get() const {
    std::lock_guard lock(mutex_);
    return script_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> script_;
};

PendingError& pending_error() {
  static PendingError slot;
  return slot;
}

bool is_http_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace

std::string choose_target(std::string_view start_url, const std::optional<std::string>& remembered) {
  std::string fallback(start_url);
  auto start = web::Url::parse(start_url);
  if (!start || !remembered || !is_valid_utf8(*remembered)) return fallback;
  std::string_view text = trim_whitespace(*remembered);
  if (text.empty()) return fallback;
  auto last = web::Url::parse(text);
  if (!last || !is_http_scheme(last->scheme())) return fallback;
  if (!is_allowed_navigation(*last, *start)) return fallback;
  if (last->host() != start->host() || last->scheme() != start->scheme()) return fallback;
  return std::string(text);
}

std::string escape_script_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n':
      case '\r': out += ' '; break;
      default: out += c;
    }
  }
  return out;
}

std::string show_error_script(std::string_view start_url) {
  std::string message =
      "Cannot reach " + std::string(start_url) + ". Check your network or TORVALE_URL.";
  return "window.__TORVALE_SHOW_ERROR__ && window.__TORVALE_SHOW_ERROR__('" +
         escape_script_string(message) + "')";
}

std::expected<void, std::string> connect_to_site(shell::App& app, const std::string& start_url) {
  std::string target = choose_target(start_url, read_last_url_file());
  auto url = web::Url::parse(target);
  if (!url) return std::unexpected("Invalid URL '" + target + "': " + url.error().message);
  auto window = app.find_window(MAIN_WINDOW);
  if (!window) return std::unexpected(std::string("main window missing"));

  if (check_reachable(*url)) {
    // Queued ahead of the load, so an older failure's script cannot reach a later splash page.
    shell::run_on_main([] { pending_error().clear(); });
    if (auto loaded = window->navigate(*url); !loaded) {
      return std::unexpected("Failed to navigate to " + target + ": " + loaded.error().message);
    }
    (void)window->set_title("Torvale");
    return {};
  }

  // Armed in the same main-thread step as the load, so that overlapping runs arm and clear the
  // slot in the order of their loads.
  shell::run_on_main([window = *window, script = show_error_script(start_url)]() mutable {
    pending_error().set(std::move(script));
    (void)window.navigate(splash_page_url());
  });
  return std::unexpected("unreachable: " + start_url);
}

void on_main_page_loaded(shell::Window& window, const web::Url& url, shell::PageLoadEvent event) {
  if (event != shell::PageLoadEvent::finished || url != splash_page_url()) return;
  if (auto script = pending_error().get()) (void)window.evaluate_script(std::move(*script));
}

}  // namespace torvale
