// Torvale desktop client: process start-up.

#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "app_plugins.h"
#include "commands.h"
#include "context/app_context.h"
#include "main_window.h"
#include "quit.h"
#include "shell/app.h"
#include "shell/fatal.h"
#include "site_connection.h"
#include "start_url.h"

namespace torvale {
namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

struct ContextThread {
  std::optional<context::EmbeddedPageTable> pages;
  std::optional<shell::AppContext> result;
};

void* build_context_in_thread(void* data) {
  auto* start = static_cast<ContextThread*>(data);
  pthread_setname_np(pthread_self(), "app-context");
  start->result.emplace(context::build_app_context(*start->pages));
  return nullptr;
}

// The context record is large; it is built on a thread with a generous stack of its own.
shell::AppContext build_context() {
  ContextThread start{context::make_embedded_page_table(), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, context_stack_size);
  pthread_t thread;
  int error = pthread_create(&thread, &attr, build_context_in_thread, &start);
  pthread_attr_destroy(&attr);
  if (error != 0) {
    shell::fatal("unable to create thread with 8MiB stack: " + std::string(std::strerror(error)));
  }
  pthread_join(thread, nullptr);
  if (!start.result) shell::fatal("the context thread ended without a context");
  return std::move(*start.result);
}

}  // namespace

[[noreturn]] void app_main(int argc, char** argv) {
  // Read as raw bytes: any value already there, even an empty one, is the user's choice.
  if (std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") == nullptr &&
      setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0) != 0) {
    shell::fatal("failed to set WEBKIT_DISABLE_DMABUF_RENDERER to 1: " +
                 std::string(std::strerror(errno)));
  }
  shell::Builder builder;
  for (auto& plugin : make_plugins()) builder.plugin(std::move(plugin));
  builder.manage(StartAddress(resolve_start_url())).setup(setup_main_window);
  // The client's other state, each registered by the file that owns it.
  manage_connection_state(builder);
  manage_quit_state(builder);
  manage_command_state(builder);
  builder.invoke_handler([](shell::Invoke& call) { return dispatch_command(*call.app, call); });

  shell::AppContext context = build_context();
  auto app = std::move(builder).build(std::move(context), argc, argv);
  if (!app) shell::fatal("error while running Torvale desktop client: " + app.error().message);
  (*app)->run();
}

}  // namespace torvale

int main(int argc, char** argv) { torvale::app_main(argc, argv); }
