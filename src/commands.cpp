#include "commands.h"

#include <thread>
#include <utility>
#include <vector>

#include "shell/guarded.h"
#include "last_url.h"
#include "quit.h"
#include "save_file.h"
#include "shell/commands.h"
#include "shell/dialog.h"
#include "site_connection.h"
#include "start_url.h"
#include "text.h"
#include "web/base64.h"
#include "web/percent.h"
#include "web/utf8.h"

namespace torvale {
namespace {

using shell::Answer;
using shell::Call;
using shell::Responder;

// The path of a "file:" address without host or with host localhost, segments percent-decoded.
std::optional<std::string> file_url_to_path(std::string_view address) {
  auto url = web::Url::parse(address);
  if (!url || url->scheme() != "file") return std::nullopt;
  if (!url->host_text().empty() && url->host_text() != "localhost") return std::nullopt;
  auto segments = web::get_url_path_segments(*url);
  if (!segments) return std::nullopt;
  std::string path;
  for (auto segment : *segments) {
    path += '/';
    path += web::percent_decode(segment);
  }
  return path;
}

// The save dialog, then the write: the main thread only asks for the dialog and goes back to
// its loop; the rest runs when the user has answered.
void save_with_dialog(shell::App& app, std::string default_name, std::string contents,
                      shell::Responder responder) {
  shell::choose_save_path(
      app, std::move(default_name),
      [contents = std::move(contents), responder = std::move(responder)](
          std::optional<std::string> answer) mutable {
        if (!answer) return responder.reject("Save cancelled");
        std::string path = std::move(*answer);
        if (path.starts_with("file:")) {
          auto local = file_url_to_path(path);
          if (!local) return responder.reject("URL is not a valid path");
          path = std::move(*local);
        }
        if (auto written = write_whole_file(path, contents); !written) {
          return responder.reject(written.error());
        }
        // Invalid UTF-8 in a path becomes U+FFFD, so the page always gets a valid JSON string.
        responder.resolve(web::to_valid_utf8(path));
      });
}

Answer quit_app(shell::App& app, Call&) {
  confirm_quit(app);
  app.exit(0);
  return nullptr;
}

// The retries waiting for the connect attempt that runs now, if one does. A page that calls
// retry_connect many times at once gets one attempt, whose answer every call shares, rather than
// a thread per call.
struct RetryRun {
  bool running = false;
  std::vector<shell::Responder> waiting;
};

void answer_all(std::vector<shell::Responder> waiting,
                const std::expected<void, std::string>& result) {
  for (auto& responder : waiting) {
    if (result) responder.resolve(); else responder.reject(result.error());
  }
}

void retry_connect(shell::App& app, Call&, Responder responder) {
  auto& run = app.state<shell::Guarded<RetryRun>>();
  const bool joined = run.with([&responder](RetryRun& r) {
    r.waiting.push_back(std::move(responder));
    return std::exchange(r.running, true);
  });
  if (joined) return;  // the attempt under way answers this call too
  auto finish = [&run](const std::expected<void, std::string>& result) {
    auto waiting = run.with([](RetryRun& r) {
      r.running = false;
      return std::exchange(r.waiting, {});
    });
    answer_all(std::move(waiting), result);
  };
  // The connection check can take seconds: it runs off the main thread, so the window keeps
  // painting and taking input meanwhile.
  try {
    std::thread([&app, finish] { finish(connect_to_site(app)); }).detach();
  } catch (const std::system_error& e) {
    // Out of threads: the calls fail, the client goes on.
    finish(std::unexpected(std::string("cannot start the connection check: ") + e.what()));
  }
}

void set_session_count(shell::App& app, Call& call, Responder responder) {
  auto count = call.integer("count");
  if (count) responder.resolve(); else responder.reject(count.error());
  session_count_reported(app, count ? std::optional(*count) : std::nullopt);
}

Answer save_last_url(shell::App&, Call& call) {
  auto url = call.string("url");
  if (!url) return std::unexpected(url.error());
  persist_last_url(trim_whitespace(*url));
  return nullptr;
}

void save_text_file(shell::App& app, Call& call, Responder responder) {
  auto name = call.string("defaultName");
  if (!name) return responder.reject(name.error());
  auto contents = call.string("contents");
  if (!contents) return responder.reject(contents.error());
  save_with_dialog(app, std::move(*name), std::move(*contents), std::move(responder));
}

void save_bytes_file(shell::App& app, Call& call, Responder responder) {
  auto name = call.string("defaultName");
  if (!name) return responder.reject(name.error());
  auto base64 = call.string("contentsBase64");
  if (!base64) return responder.reject(base64.error());
  // Decoded before any dialog: a bad text never asks the user for a file name.
  auto bytes = web::base64_decode(*base64);
  if (!bytes) return responder.reject("invalid base64: " + bytes.error().message);
  save_with_dialog(app, std::move(*name), std::move(*bytes), std::move(responder));
}

const shell::CommandTable<shell::App>& table() {
  static const auto commands = shell::CommandTable<shell::App>()
                                   .sync("quit_app", quit_app)
                                   .async("retry_connect", retry_connect)
                                   .async("set_session_count", set_session_count)
                                   .sync("save_last_url", save_last_url)
                                   .async("save_text_file", save_text_file)
                                   .async("save_bytes_file", save_bytes_file);
  return commands;
}

}  // namespace

void manage_command_state(shell::Builder& builder) {
  builder.manage_in_place<shell::Guarded<RetryRun>>();
}

bool dispatch_command(shell::App& app, shell::Invoke& call) {
  return table().dispatch(app, call.command, call);
}

std::vector<std::string_view> application_commands() {
  return table().names();
}

}  // namespace torvale
