#include "shell/app.h"

#include <gtk/gtk.h>
#include <sys/random.h>

#include <cstdio>
#include <cstdlib>

#include "app/native.h"
#include "shell/fatal.h"
#include "shell/main_thread.h"

namespace shell {

struct Builder::Parts {
  std::vector<std::unique_ptr<Plugin>> plugins;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states;
  std::optional<SetupStep> setup;
  CommandDispatcher dispatcher;
};

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  parts_->plugins.push_back(std::move(plugin));
  return *this;
}

void Builder::manage_any(std::type_index type, std::shared_ptr<void> value) {
  if (!parts_->states.emplace(type, std::move(value)).second) {
    fatal(std::string("state of type ") + type.name() + " is already managed");
  }
}

Builder& Builder::setup(SetupStep step) {
  parts_->setup.emplace(std::move(step));
  return *this;
}

Builder& Builder::invoke_handler(CommandDispatcher dispatcher) {
  parts_->dispatcher = std::move(dispatcher);
  return *this;
}

namespace {

// 128 bits from the kernel's CSPRNG, as hex: drawn afresh at every start, so a page cannot learn
// the key of one run from another.
std::string draw_invoke_key() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      fatal("cannot draw the invoke key from the system's random source");
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += hex[b >> 4];
    key += hex[b & 15];
  }
  return key;
}

void on_activate(GApplication*, gpointer self) { static_cast<App*>(self)->activate_for_native(); }

}  // namespace

std::expected<App*, Error> Builder::build(AppContext context, int argc, char** argv) && {
  mark_main_thread();
  if (!gtk_init_check(&argc, &argv)) {
    return std::unexpected(Error{"failed to initialise GTK (is a display available?)"});
  }
  auto* app = new App;  // lives until the process ends
  app->context_ = std::move(context);
  app->plugins_ = std::move(parts_->plugins);
  app->states_ = std::move(parts_->states);
  app->setup_ = std::move(parts_->setup);
  app->dispatcher_ = std::move(parts_->dispatcher);
  app->invoke_key_ = draw_invoke_key();

  // Without an identifier the toolkit keeps no uniqueness of its own; the single-instance
  // plug-in decides about second launches.
  const char* app_id =
      app->context_.config.identifier_as_app_id ? app->context_.config.identifier.c_str() : nullptr;
  app->native_ = std::make_unique<App::Native>();
  app->native_->gtk_app =
      GPtr<GtkApplication>::adopt(gtk_application_new(app_id, G_APPLICATION_NON_UNIQUE));
  g_signal_connect(app->native_->gtk_app.get(), "activate", G_CALLBACK(on_activate), app);

  add_core_plugins(*app);
  for (auto& plugin : app->plugins_) {
    if (auto ok = plugin->initialize(*app); !ok) {
      return std::unexpected(
          Error{"plugin " + std::string(plugin->name()) + " failed to initialize: " +
                ok.error().message});
    }
  }
  return app;
}

App::App() = default;
App::~App() = default;

const AppContext& App::context() const noexcept { return context_; }

Plugin* App::find_plugin(std::string_view name) const noexcept {
  for (auto& p : plugins_) {
    if (p->name() == name) return p.get();
  }
  return nullptr;
}

void App::activate_for_native() {
  if (!setup_) return;  // the toolkit may activate again; the setup step runs once
  auto step = std::move(*setup_);
  setup_.reset();
  if (auto ok = step(*this); !ok) {
    fatal("Failed to setup app: " + ok.error().message);
  }
}

void App::run() {
  int status = g_application_run(G_APPLICATION(native_->gtk_app.get()), 0, nullptr);
  // The loop also ends by itself when the last window is gone.
  run_exit_steps();
  std::exit(exit_code_ != 0 ? exit_code_ : status);
}

void App::run_exit_steps() {
  if (exit_steps_done_) return;
  exit_steps_done_ = true;
  for (auto& plugin : plugins_) plugin->exiting(*this);
}

void App::exit(int code) {
  // Queued even on the main thread, so that the caller's own answer to a page goes out first.
  post_to_main([this, code] {
    exit_code_ = code;
    run_exit_steps();
    g_application_quit(G_APPLICATION(native_->gtk_app.get()));
  });
}

void fatal_missing_state(std::string_view type_name) {
  fatal("state of type " + std::string(type_name) + " is not managed");
}

}  // namespace shell
