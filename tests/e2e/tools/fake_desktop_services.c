/* Stand-ins for the desktop's file manager and desktop portal on a test's private session bus.
 * Each call is recorded as one JSON line in the log file, so a test can tell what the client asked
 * the desktop to show without any real file manager opening.
 *
 *   fake_desktop_services --log FILE [--file-manager] [--portal]
 *
 * --file-manager owns org.freedesktop.FileManager1 (ShowItems, ShowFolders, ShowItemProperties);
 * --portal owns org.freedesktop.portal.Desktop with the OpenURI interface (OpenURI, OpenFile,
 * OpenDirectory), recording the path behind a passed file descriptor. "ready" is printed on
 * standard output once every requested name is owned; SIGTERM ends the process with code 0. */
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const char kFileManagerXml[] =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' "
    "direction='in'/></method>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' "
    "direction='in'/></method>"
    "<method name='ShowItemProperties'><arg type='as' direction='in'/><arg type='s' "
    "direction='in'/>"
    "</method></interface></node>";

static const char kPortalXml[] =
    "<node><interface name='org.freedesktop.portal.OpenURI'>"
    "<method name='OpenURI'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
    "<method name='OpenFile'><arg type='s' direction='in'/><arg type='h' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
    "<method name='OpenDirectory'><arg type='s' direction='in'/><arg type='h' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

typedef struct {
  FILE* log;
  GMainLoop* loop;
  int names_wanted;
  int names_owned;
  guint request_serial;
} Services;

static void append_json_string(GString* out, const char* text) {
  g_string_append_c(out, '"');
  for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
    if (*p == '"' || *p == '\\')
      g_string_append_printf(out, "\\%c", *p);
    else if (*p < 0x20)
      g_string_append_printf(out, "\\u%04x", *p);
    else
      g_string_append_c(out, (char)*p);
  }
  g_string_append_c(out, '"');
}

static void write_record(Services* services, GString* record) {
  g_string_append(record, "}\n");
  fputs(record->str, services->log);
  fflush(services->log);
  g_string_free(record, TRUE);
}

static GString* begin_record(const char* interface, const char* method, const char* sender) {
  GString* record = g_string_new("{\"interface\":");
  append_json_string(record, interface);
  g_string_append(record, ",\"method\":");
  append_json_string(record, method);
  g_string_append(record, ",\"sender\":");
  append_json_string(record, sender);
  return record;
}

static void on_file_manager_call(GDBusConnection* conn, const char* sender, const char* path,
                                 const char* interface, const char* method, GVariant* params,
                                 GDBusMethodInvocation* invocation, gpointer user_data) {
  (void)conn, (void)path;
  Services* services = user_data;
  const char** uris = NULL;
  const char* startup_id = NULL;
  g_variant_get(params, "(^a&s&s)", &uris, &startup_id);
  GString* record = begin_record(interface, method, sender);
  g_string_append(record, ",\"uris\":[");
  for (int i = 0; uris[i]; i++) {
    if (i) g_string_append_c(record, ',');
    append_json_string(record, uris[i]);
  }
  g_string_append(record, "],\"startup_id\":");
  append_json_string(record, startup_id);
  write_record(services, record);
  g_free((gpointer)uris);
  g_dbus_method_invocation_return_value(invocation, NULL);
}

/* The portal answers with a request object and then reports the outcome on it as a Response
 * signal; a client that waits for that signal must see it, or it would wait forever. */
static char* request_path(Services* services, const char* sender, GVariant* options) {
  g_autofree char* escaped = g_strdup(sender[0] == ':' ? sender + 1 : sender);
  for (char* p = escaped; *p; p++)
    if (*p == '.') *p = '_';
  const char* token = NULL;
  g_autofree char* generated = NULL;
  if (!g_variant_lookup(options, "handle_token", "&s", &token))
    token = generated = g_strdup_printf("fake%u", ++services->request_serial);
  return g_strdup_printf("/org/freedesktop/portal/desktop/request/%s/%s", escaped, token);
}

static char* path_of_fd(GDBusMethodInvocation* invocation, gint32 index) {
  GDBusMessage* message = g_dbus_method_invocation_get_message(invocation);
  GUnixFDList* fds = g_dbus_message_get_unix_fd_list(message);
  if (!fds || index < 0 || index >= g_unix_fd_list_get_length(fds)) return g_strdup("");
  int fd = g_unix_fd_list_get(fds, index, NULL);
  if (fd < 0) return g_strdup("");
  g_autofree char* link = g_strdup_printf("/proc/self/fd/%d", fd);
  char* target = g_file_read_link(link, NULL);
  close(fd);
  return target ? target : g_strdup("");
}

static void on_portal_call(GDBusConnection* conn, const char* sender, const char* path,
                           const char* interface, const char* method, GVariant* params,
                           GDBusMethodInvocation* invocation, gpointer user_data) {
  (void)path;
  Services* services = user_data;
  const char* parent_window = NULL;
  g_autoptr(GVariant) options = NULL;
  GString* record = begin_record(interface, method, sender);
  if (strcmp(method, "OpenURI") == 0) {
    const char* uri = NULL;
    g_variant_get(params, "(&s&s@a{sv})", &parent_window, &uri, &options);
    g_string_append(record, ",\"uri\":");
    append_json_string(record, uri);
  } else {
    gint32 fd_index = -1;
    g_variant_get(params, "(&sh@a{sv})", &parent_window, &fd_index, &options);
    g_autofree char* target = path_of_fd(invocation, fd_index);
    g_string_append(record, ",\"path\":");
    append_json_string(record, target);
  }
  g_autofree char* options_text = g_variant_print(options, TRUE);
  g_string_append(record, ",\"parent_window\":");
  append_json_string(record, parent_window);
  g_string_append(record, ",\"options\":");
  append_json_string(record, options_text);
  write_record(services, record);

  g_autofree char* handle = request_path(services, sender, options);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle));
  g_dbus_connection_emit_signal(
      conn, sender, handle, "org.freedesktop.portal.Request", "Response",
      g_variant_new("(u@a{sv})", 0u, g_variant_new_array(G_VARIANT_TYPE("{sv}"), NULL, 0)), NULL);
}

static GVariant* on_portal_property(GDBusConnection* conn, const char* sender, const char* path,
                                    const char* interface, const char* property, GError** error,
                                    gpointer user_data) {
  (void)conn, (void)sender, (void)path, (void)interface, (void)property, (void)error;
  (void)user_data;
  return g_variant_new_uint32(4);
}

static void on_name_acquired(GDBusConnection* conn, const char* name, gpointer user_data) {
  (void)conn, (void)name;
  Services* services = user_data;
  if (++services->names_owned == services->names_wanted) {
    printf("ready\n");
    fflush(stdout);
  }
}

static void on_name_lost(GDBusConnection* conn, const char* name, gpointer user_data) {
  (void)conn;
  Services* services = user_data;
  fprintf(stderr, "fake_desktop_services: could not own %s\n", name);
  services->names_owned = -1;
  g_main_loop_quit(services->loop);
}

/* Exports one interface at `path` and asks for `name`; readiness is told once every name is owned.
 */
static void serve(GDBusConnection* conn, const char* xml, const char* path,
                  const GDBusInterfaceVTable* vtable, const char* name, Services* services) {
  g_autoptr(GError) error = NULL;
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(xml, &error);
  if (node)
    g_dbus_connection_register_object(conn, path, node->interfaces[0], vtable, services, NULL,
                                      &error);
  if (error) {
    fprintf(stderr, "fake_desktop_services: %s\n", error->message);
    exit(2);
  }
  services->names_wanted++;
  g_bus_own_name_on_connection(conn, name, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired,
                               on_name_lost, services, NULL);
}

static gboolean on_sigterm(gpointer user_data) {
  g_main_loop_quit(((Services*)user_data)->loop);
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  Services services = {0};
  const char* log_path = NULL;
  gboolean file_manager = FALSE, portal = FALSE;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--log") == 0 && i + 1 < argc)
      log_path = argv[++i];
    else if (strcmp(argv[i], "--file-manager") == 0)
      file_manager = TRUE;
    else if (strcmp(argv[i], "--portal") == 0)
      portal = TRUE;
    else
      log_path = NULL, i = argc;
  }
  if (!log_path || !(file_manager || portal)) {
    fprintf(stderr, "usage: fake_desktop_services --log FILE [--file-manager] [--portal]\n");
    return 1;
  }
  services.log = fopen(log_path, "a");
  if (!services.log) {
    perror(log_path);
    return 2;
  }
  g_autoptr(GError) error = NULL;
  g_autoptr(GDBusConnection) conn = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (!conn) {
    fprintf(stderr, "fake_desktop_services: %s\n", error->message);
    return 2;
  }
  services.loop = g_main_loop_new(NULL, FALSE);
  static const GDBusInterfaceVTable file_manager_vtable = {on_file_manager_call, NULL, NULL, {0}};
  static const GDBusInterfaceVTable portal_vtable = {on_portal_call, on_portal_property, NULL, {0}};
  if (file_manager)
    serve(conn, kFileManagerXml, "/org/freedesktop/FileManager1", &file_manager_vtable,
          "org.freedesktop.FileManager1", &services);
  if (portal)
    serve(conn, kPortalXml, "/org/freedesktop/portal/desktop", &portal_vtable,
          "org.freedesktop.portal.Desktop", &services);
  g_unix_signal_add(SIGTERM, on_sigterm, &services);
  g_main_loop_run(services.loop);
  g_main_loop_unref(services.loop);
  fclose(services.log);
  return services.names_owned < 0 ? 3 : 0;
}
