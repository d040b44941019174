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

}  // namespace

std::expected<App*, Error> Builder::build(AppContext context, int argc, char** argv) && {
  mark_main_thread();
  if (!gtk_init_check(&argc, &argv)) {
    return std::unexpected(Error{"failed to initialise GTK (is a display available?)"});
  }
  auto* app = new App;  // lives until the process ends
  App::Impl& impl = *app->impl_;
  impl.context = std::move(context);
  impl.plugins = std::move(parts_->plugins);
  impl.states = std::move(parts_->states);
  impl.on_main.setup = std::move(parts_->setup);
  impl.dispatcher = std::move(parts_->dispatcher);
  impl.invoke_key = draw_invoke_key();

  // Without an identifier the toolkit keeps no uniqueness of its own; the single-instance
  // plug-in decides about second launches.
  const char* app_id =
      impl.context.config.identifier_as_app_id ? impl.context.config.identifier.c_str() : nullptr;
  impl.on_main.gtk_app =
      GPtr<GtkApplication>::adopt(gtk_application_new(app_id, G_APPLICATION_NON_UNIQUE));
  connect(impl.on_main.gtk_app.get(), "activate",
          [app](GtkApplication*) { app->impl().activate(*app); });

  add_core_plugins(*app);
  for (auto& plugin : impl.plugins) {
    if (auto ok = plugin->initialize(*app); !ok) {
      return std::unexpected(
          Error{"plugin " + std::string(plugin->name()) + " failed to initialize: " +
                ok.error().message});
    }
  }
  return app;
}

App::App() : impl_(std::make_unique<Impl>()) {}
App::~App() = default;

const AppContext& App::context() const noexcept { return impl_->context; }

const std::vector<std::unique_ptr<Plugin>>& App::plugins() const noexcept {
  return impl_->plugins;
}

void* App::find_state(std::type_index type) const noexcept {
  auto it = impl_->states.find(type);
  return it == impl_->states.end() ? nullptr : it->second.get();
}

Plugin* App::find_plugin(std::string_view name) const noexcept {
  for (auto& p : impl_->plugins) {
    if (p->name() == name) return p.get();
  }
  return nullptr;
}

void App::Impl::activate(App& app) {
  auto& setup = on_main.setup;
  if (!setup) return;  // the toolkit may activate again; the setup step runs once
  auto step = std::move(*setup);
  setup.reset();
  if (auto ok = step(app); !ok) {
    fatal("Failed to setup app: " + ok.error().message);
  }
}

void App::run() {
  int status = g_application_run(G_APPLICATION(impl_->on_main.gtk_app.get()), 0, nullptr);
  // The loop also ends by itself when the last window is gone.
  impl_->run_exit_steps(*this);
  std::exit(impl_->on_main.exit_code != 0 ? impl_->on_main.exit_code : status);
}

void App::Impl::run_exit_steps(App& app) {
  if (on_main.exit_steps_done) return;
  on_main.exit_steps_done = true;
  for (auto& plugin : plugins) plugin->exiting(app);
}

void App::exit(int code) {
  // Queued even on the main thread, so that the caller's own answer to a page goes out first.
  post_to_main([this, code] {
    impl_->on_main.exit_code = code;
    impl_->run_exit_steps(*this);
    g_application_quit(G_APPLICATION(impl_->on_main.gtk_app.get()));
  });
}

void fatal_missing_state(std::string_view type_name) {
  fatal("state of type " + std::string(type_name) + " is not managed");
}

}  // namespace shell
