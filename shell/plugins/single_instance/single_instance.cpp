// The single-instance plug-in: the first instance of the application owns a well-known name on
// the D-Bus session bus and serves one method there; a later launch finds the name taken, hands
// its arguments and working folder to that method and ends before any window exists.

#include <gio/gio.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "shell/app.h"
#include "app/gobject.h"
#include "shell/app_context.h"
#include "shell/files.h"
#include "shell/plugins.h"
#include "plugins/single_instance/single_instance.h"
#include "web/utf8.h"

namespace shell {

namespace {

constexpr char introspection_xml[] =
    "<node>"
    "  <interface name='org.SingleInstance.DBus'>"
    "    <method name='ExecuteCallback'>"
    "      <arg name='argv' type='as' direction='in'/>"
    "      <arg name='cwd' type='s' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

// RequestName's flag and answers (D-Bus specification, org.freedesktop.DBus.RequestName).
constexpr guint32 name_flag_do_not_queue = 4;
constexpr guint32 name_reply_primary_owner = 1;
constexpr guint32 name_reply_exists = 3;
constexpr guint32 name_reply_already_owner = 4;

// How long a second launch waits for the running instance's answer, and how long the exit waits
// for the bus to take the name back. The running instance answers from a thread of its own, so a
// healthy one replies at once; a hung one must not keep the new launch waiting for ever.
constexpr int reply_timeout_ms = 5000;

constexpr GDBusConnectionFlags bus_flags = static_cast<GDBusConnectionFlags>(
    G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

// The session bus's address, by the usual rule. GLib's own lookup is not used: it may start a bus
// of its own through the X display when none is found.
std::string session_bus_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
    return address;
  }
  std::string folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    folder = runtime;
  } else {
    folder = "/run/user/" + std::to_string(::geteuid());
  }
  GCharPtr escaped(g_dbus_address_escape_value((folder + "/bus").c_str()));
  return "unix:path=" + std::string(escaped.get());
}

using GMainContextPtr = RefPtr<GMainContext, g_main_context_unref, g_main_context_ref>;
using NodeInfoPtr = RefPtr<GDBusNodeInfo, g_dbus_node_info_unref, g_dbus_node_info_ref>;

// A private connection: nothing else in the process shares it, and losing it does not end the
// process.
GPtr<GDBusConnection> open_bus(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* connection =
      g_dbus_connection_new_for_address_sync(address.c_str(), bus_flags, nullptr, nullptr, &error);
  GErrorPtr dropped(error);
  return GPtr<GDBusConnection>::adopt(connection);
}

GVariantPtr call_bus_daemon(GDBusConnection* connection, const char* method, GVariant* args,
                            const GVariantType* reply_type) {
  GError* error = nullptr;
  auto reply = GVariantPtr::adopt(g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
      args, reply_type, G_DBUS_CALL_FLAGS_NONE, reply_timeout_ms, nullptr, &error));
  GErrorPtr dropped(error);
  return reply;
}

// The arguments exactly as the process was started with them, program path first, before the
// toolkit removed its own options from argv.
std::vector<std::string> process_arguments() {
  // The kernel bounds the list already; it is taken whole, however long. Unreadable, it is empty.
  std::string bytes =
      read_file("/proc/self/cmdline", std::numeric_limits<std::size_t>::max()).value_or("");
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    arguments.push_back(web::to_valid_utf8(std::string_view(bytes).substr(start, end - start)));
    start = end + 1;
  }
  return arguments;
}

// The working folder, or "" when it cannot be read or is not UTF-8.
std::string working_folder_text() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  if (!web::is_valid_utf8(buffer.data())) return {};
  return buffer.data();
}

// The second launch's side: the answer, an error included, does not matter.
void hand_over(const std::string& address, const std::string& bus_name, const std::string& path) {
  auto connection = open_bus(address);
  if (!connection) return;
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_STRING_ARRAY);
  for (const auto& argument : process_arguments()) {
    g_variant_builder_add(&arguments, "s", argument.c_str());
  }
  std::string cwd = working_folder_text();
  GError* error = nullptr;
  auto reply = GVariantPtr::adopt(g_dbus_connection_call_sync(
      connection.get(), bus_name.c_str(), path.c_str(),
      std::string(single_instance_interface).c_str(), "ExecuteCallback",
      g_variant_new("(ass)", &arguments, cwd.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
      reply_timeout_ms, nullptr, &error));
  GErrorPtr dropped(error);
  g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
}

class SingleInstancePlugin final : public Plugin {
 public:
  explicit SingleInstancePlugin(SecondLaunchCallback callback) : callback_(std::move(callback)) {}

  std::string_view name() const noexcept override { return "single-instance"; }

  std::expected<void, Error> initialize(App& app) override {
    app_ = &app;
    std::string bus_name = single_instance_bus_name(app.context().config.identifier);
    std::string path = single_instance_object_path(bus_name);
    std::string address = session_bus_address();
    auto connection = open_bus(address);
    if (!connection) return {};  // no bus: this instance runs unguarded

    // Calls are served on a thread of the plug-in's own, so that a second launch is answered
    // even while the main loop is busy. The object is there before the name is asked for, so no
    // caller that finds the name can miss it.
    auto context = GMainContextPtr::adopt(g_main_context_new());
    auto registration = register_object(connection.get(), path, context.get());
    if (!registration) return std::unexpected(registration.error());

    auto reply = call_bus_daemon(connection.get(), "RequestName",
                                 g_variant_new("(su)", bus_name.c_str(), name_flag_do_not_queue),
                                 G_VARIANT_TYPE("(u)"));
    guint32 answer = 0;
    if (reply) g_variant_get(reply.get(), "(u)", &answer);
    if (answer == name_reply_primary_owner || answer == name_reply_already_owner) {
      connection_ = std::move(connection);
      bus_name_ = std::move(bus_name);
      return serve(context.release());
    }

    g_dbus_connection_unregister_object(connection.get(), *registration);
    context.reset();
    if (answer != name_reply_exists) {
      // The bus refused the request: run unguarded rather than not at all.
      g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
      return {};
    }
    hand_over(address, bus_name, path);
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    // The running instance has the window; no exit step runs here, so this launch writes none
    // of the application's files.
    std::exit(0);
  }

  void exiting(App&) override {
    if (!connection_) return;
    (void)call_bus_daemon(connection_.get(), "ReleaseName", g_variant_new("(s)", bus_name_.c_str()),
                          nullptr);
  }

 private:
  std::expected<guint, Error> register_object(GDBusConnection* connection, const std::string& path,
                                              GMainContext* context) {
    GError* error = nullptr;
    auto node = NodeInfoPtr::adopt(g_dbus_node_info_new_for_xml(introspection_xml, &error));
    if (!node) {
      GErrorPtr owned(error);
      return std::unexpected(Error{std::string("bad interface description: ") + owned->message});
    }
    static const GDBusInterfaceVTable vtable{on_method_call, nullptr, nullptr, {}};
    // The object's calls are dispatched to the context that is the thread default here.
    g_main_context_push_thread_default(context);
    guint id = g_dbus_connection_register_object(connection, path.c_str(), node->interfaces[0],
                                                 &vtable, this, nullptr, &error);
    g_main_context_pop_thread_default(context);
    node.reset();  // the registration keeps the interface description
    if (id == 0) {
      GErrorPtr owned(error);
      return std::unexpected(Error{std::string("cannot serve ") + path + ": " + owned->message});
    }
    return id;
  }

  // Takes the context over.
  std::expected<void, Error> serve(GMainContext* context) {
    try {
      // Runs for the rest of the process; the context and its loop are never freed.
      std::thread([context] {
        pthread_setname_np(pthread_self(), "single-instance");
        g_main_context_push_thread_default(context);
        GMainLoop* loop = g_main_loop_new(context, FALSE);
        g_main_loop_run(loop);
      }).detach();
    } catch (const std::system_error& e) {
      return std::unexpected(Error{std::string("cannot start the bus thread: ") + e.what()});
    }
    return {};
  }

  // On the bus thread. GDBus has already checked the arguments against the interface.
  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar*, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer data) {
    static_cast<SingleInstancePlugin*>(data)->second_launch(parameters);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void second_launch(GVariant* parameters) {
    gchar** raw_argv = nullptr;
    const gchar* cwd = nullptr;
    g_variant_get(parameters, "(^as&s)", &raw_argv, &cwd);
    UniquePtr<gchar*, g_strfreev> argv(raw_argv);
    std::vector<std::string> arguments;
    for (gchar** argument = argv.get(); argument && *argument; ++argument) {
      arguments.emplace_back(*argument);
    }
    std::string folder = cwd ? cwd : "";
    if (callback_) callback_(*app_, std::move(arguments), std::move(folder));
  }

  SecondLaunchCallback callback_;
  App* app_ = nullptr;
  GPtr<GDBusConnection> connection_;
  std::string bus_name_;
};

}  // namespace

std::unique_ptr<Plugin> make_single_instance_plugin(SecondLaunchCallback callback) {
  return std::make_unique<SingleInstancePlugin>(std::move(callback));
}

}  // namespace shell
