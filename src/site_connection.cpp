#include "site_connection.h"

#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <mutex>

#include "context/app_context.h"
#include "shell/guarded.h"
#include "last_url.h"
#include "navigation.h"
#include "reachability.h"
#include "shell/fatal.h"
#include "shell/main_thread.h"
#include "site.h"
#include "text.h"
#include "web/utf8.h"

namespace torvale {
namespace {

const web::Url& splash_page_url() {
  static const web::Url url = [] {
    auto parsed = web::Url::parse(std::string(context::LOCAL_BASE_URL) + "index.html");
    if (!parsed) shell::fatal("the local page address does not parse");
    return std::move(*parsed);
  }();
  return url;
}

bool is_http_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

// Until the first splash page has loaded, the window has nothing painted: a site navigation
// started then replaces the splash page before it ever shows, and the window stays blank for as
// long as the site takes to answer. So the site's first load waits for the splash page. Once the
// splash page has started loading it gets about a second to finish, so that one that never
// finishes holds the site back by no more than that. Before it has started, the web process that
// would show the site is still starting too, so waiting costs the site nothing; a longer limit
// only guards against a web view that never starts any load.
class SplashGate {
 public:
  void arm(std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(mutex_);
    start_limit_ = now + start_wait_limit;
  }
  void started() {
    {
      std::lock_guard lock(mutex_);
      if (!started_) started_ = std::chrono::steady_clock::now();
    }
    changed_.notify_all();
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      loaded_ = true;
    }
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    if (!start_limit_) return;
    while (!loaded_) {
      auto limit = started_ ? *started_ + finish_wait_limit : *start_limit_;
      if (std::chrono::steady_clock::now() >= limit) return;
      changed_.wait_until(lock, limit);
    }
  }

 private:
  static constexpr std::chrono::seconds finish_wait_limit{1};
  static constexpr std::chrono::seconds start_wait_limit{10};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::chrono::steady_clock::time_point> start_limit_;
  std::optional<std::chrono::steady_clock::time_point> started_;
  bool loaded_ = false;
};

struct ConnectionState {
  // The error script waits here for the splash page that was asked for to finish loading: run at
  // once, it would land in the page being replaced and be lost with it. It is held until a later
  // connect succeeds rather than used up by the first finished load, because the engine may still
  // report the end of the replaced load of the same address after the new load was requested;
  // the newest finished load of the splash page is then always the one that ends up showing the
  // error. Evaluating it in a page that is about to go costs nothing.
  shell::Guarded<std::optional<std::string>> pending_error;
  SplashGate splash_gate;
};

// The app is never destroyed, so the connect thread may still use this while the process exits.
ConnectionState& connection_state(shell::App& app) { return app.state<ConnectionState>(); }

// Loads the splash page again and runs the error script in it once it has loaded. Armed in the
// same main-thread step as the load, so that overlapping runs arm and clear the slot in the order
// of their loads.
void show_error_in_splash(ConnectionState& state, const shell::Window& window, std::string script) {
  shell::run_on_main([&state, window, script = std::move(script)]() mutable {
    state.pending_error.set(std::move(script));
    window.navigate(splash_page_url());
  });
}

}  // namespace

void manage_connection_state(shell::Builder& builder) {
  builder.manage_in_place<ConnectionState>();
}

std::expected<Target, std::string> choose_target(const StartAddress& start_address,
                                                 const std::optional<std::string>& remembered) {
  if (!start_address.url()) return std::unexpected(start_address.url().error());
  const web::Url& start = *start_address.url();
  Target fallback{start_address.text(), start};
  if (!remembered || !web::is_valid_utf8(*remembered)) return fallback;
  std::string_view text = trim_whitespace(*remembered);
  if (text.empty()) return fallback;
  auto last = web::Url::parse(text);
  if (!last || !is_http_scheme(last->scheme())) return fallback;
  if (!is_allowed_navigation(*last, start)) return fallback;
  if (last->host() != start.host() || last->scheme() != start.scheme()) return fallback;
  return Target{std::string(text), std::move(*last)};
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

std::string show_message_script(std::string_view message) {
  return "window.__TORVALE_SHOW_ERROR__ && window.__TORVALE_SHOW_ERROR__('" +
         escape_script_string(message) + "')";
}

std::string show_error_script(std::string_view start_url) {
  return show_message_script("Cannot reach " + std::string(start_url) +
                             ". Check your network or TORVALE_URL.");
}

void hold_site_until_splash_loaded(shell::App& app) {
  connection_state(app).splash_gate.arm(std::chrono::steady_clock::now());
}

std::expected<void, std::string> connect_to_site(shell::App& app) {
  const StartAddress& start = app.state<StartAddress>();
  ConnectionState& state = connection_state(app);
  auto target = choose_target(start, read_last_url_file());
  auto window = app.find_window(MAIN_WINDOW);
  if (!target) {
    // Left in its loading state, the splash page would spin for ever with its buttons hidden:
    // the error is shown like any other, with Retry and Quit.
    if (window) show_error_in_splash(state, *window, show_message_script(target.error()));
    return std::unexpected(target.error());
  }
  if (!window) return std::unexpected(std::string("main window missing"));

  if (check_reachable(target->url)) {
    // The main thread's own runs (none today) must not wait for a load that it would report.
    if (!shell::is_main_thread()) state.splash_gate.wait();
    // Queued ahead of the load, so an older failure's script cannot reach a later splash page.
    shell::run_on_main([&state] { state.pending_error.set(std::nullopt); });
    window->navigate(target->url);
    (void)window->set_title("Torvale");
    return {};
  }

  show_error_in_splash(state, *window, show_error_script(start.text()));
  return std::unexpected("unreachable: " + start.text());
}

void connect_after_delay(shell::App& app) {
  timespec left{0, 150'000'000};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
  }
  (void)connect_to_site(app);
}

void on_main_page_loaded(shell::App& app, shell::Window& window, const web::Url& url,
                         shell::PageLoadEvent event) {
  if (url != splash_page_url()) return;
  ConnectionState& state = connection_state(app);
  if (event == shell::PageLoadEvent::started) {
    state.splash_gate.started();
    return;
  }
  state.splash_gate.open();
  if (auto script = state.pending_error.get()) (void)window.evaluate_script(std::move(*script));
}

}  // namespace torvale
