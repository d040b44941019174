// Showing files in the desktop's file manager over the session bus: the file manager's own
// interface first, then the desktop portal, which opens the folder of a file it is handed.
//
// Each request runs on a short-lived thread of its own with blocking bus calls: the bus may take
// its time (a file manager being started for the call), and no caller, the main thread least of
// all, waits for it.

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <thread>

#include "app/gobject.h"
#include "shell/opener.h"
#include "shell/paths.h"

namespace shell {
namespace {

constexpr char file_manager_name[] = "org.freedesktop.FileManager1";
constexpr char file_manager_path[] = "/org/freedesktop/FileManager1";
constexpr char portal_name[] = "org.freedesktop.portal.Desktop";
constexpr char portal_path[] = "/org/freedesktop/portal/desktop";
constexpr char portal_interface[] = "org.freedesktop.portal.OpenURI";

// The text of a bus error without GDBus's "GDBus.Error:name: " prefix.
std::string bus_error_text(GError* error) {
  GErrorPtr owned(error);
  if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  return error->message;
}

// A relative path is taken from the working folder, as any file operation would.
std::string file_uri(const std::string& path) {
  GPtr<GFile> file = GPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
  GCharPtr uri(g_file_get_uri(file.get()));
  return uri.get();
}

std::expected<void, Error> show_items(GDBusConnection* bus, const std::vector<std::string>& paths) {
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE_STRING_ARRAY);
  for (const std::string& path : paths) {
    g_variant_builder_add(&uris, "s", file_uri(path).c_str());
  }
  GError* error = nullptr;
  auto reply = GVariantPtr::adopt(g_dbus_connection_call_sync(
      bus, file_manager_name, file_manager_path, file_manager_name, "ShowItems",
      g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error));
  if (!reply) return std::unexpected(Error{bus_error_text(error)});
  return {};
}

// The portal shows one folder: that of the first item, which it is given as a descriptor.
std::expected<void, Error> open_directory(GDBusConnection* bus, const std::string& path) {
  int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error(errno));
  GPtr<GUnixFDList> fds = GPtr<GUnixFDList>::adopt(g_unix_fd_list_new_from_array(&fd, 1));
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  GError* error = nullptr;
  auto reply = GVariantPtr::adopt(g_dbus_connection_call_with_unix_fd_list_sync(
      bus, portal_name, portal_path, portal_interface, "OpenDirectory",
      g_variant_new("(sha{sv})", "", 0, &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
      -1, fds.get(), nullptr, nullptr, &error));
  if (!reply) return std::unexpected(Error{bus_error_text(error)});
  return {};
}

std::expected<void, Error> reveal(const std::vector<std::string>& paths) {
  if (paths.empty()) return std::unexpected(Error{"no path to reveal"});
  GError* error = nullptr;
  GPtr<GDBusConnection> bus =
      GPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) return std::unexpected(Error{bus_error_text(error)});
  auto shown = show_items(bus.get(), paths);
  if (shown) return shown;
  auto opened = open_directory(bus.get(), paths.front());
  if (opened) return opened;
  return std::unexpected(Error{"cannot show the items: the file manager answered \"" +
                               shown.error().message + "\", the desktop portal \"" +
                               opened.error().message + "\""});
}

}  // namespace

void reveal_items_in_dir(std::vector<std::string> paths,
                         std::move_only_function<void(std::expected<void, Error>)> done) {
  std::thread([paths = std::move(paths), done = std::move(done)]() mutable {
    done(reveal(paths));
  }).detach();
}

}  // namespace shell
