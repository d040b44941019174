/* The yardstick for the client's start-up, memory and page bridge: one 1280 x 800 GTK window
 * holding one WebKit web view that loads the address given on the command line, and nothing
 * more.
 *
 *   bare_webview [--echo] URL
 *
 * --echo registers two script-message handlers with reply for the bridge benchmark, so that
 * WebKit's own message round trip can be timed from a page: "echo" answers with the very text
 * it was sent, "ack" reads the text and answers "[true,null]", as a command without a value
 * does. Without --echo the program registers nothing, so its start-up stays bare. */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static void reply_text(WebKitScriptMessageReply* reply, JSCValue* value, const char* text) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), text);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
}

static gboolean on_echo(WebKitUserContentManager* manager, JSCValue* value,
                        WebKitScriptMessageReply* reply, gpointer data) {
  (void)manager;
  (void)data;
  char* text = jsc_value_to_string(value);
  reply_text(reply, value, text);
  g_free(text);
  return TRUE;
}

static gboolean on_ack(WebKitUserContentManager* manager, JSCValue* value,
                       WebKitScriptMessageReply* reply, gpointer data) {
  (void)manager;
  (void)data;
  /* Read like a real command, so that the text's copy out of the page is paid for. */
  char* text = jsc_value_to_string(value);
  reply_text(reply, value, "[true,null]");
  g_free(text);
  return TRUE;
}

static void register_handler(WebKitUserContentManager* content, const char* name,
                             GCallback callback) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, name, NULL);
  char* signal = g_strconcat("script-message-with-reply-received::", name, NULL);
  g_signal_connect(content, signal, callback, NULL);
  g_free(signal);
}

int main(int argc, char** argv) {
  gboolean echo = argc == 3 && strcmp(argv[1], "--echo") == 0;
  if (argc != 2 && !echo) {
    g_printerr("usage: bare_webview [--echo] URL\n");
    return 1;
  }
  const char* url = argv[argc - 1];
  gtk_init(&argc, &argv);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (echo) {
    register_handler(content, "echo", G_CALLBACK(on_echo));
    register_handler(content, "ack", G_CALLBACK(on_ack));
  }
  /* The view takes its own reference to the content manager. */
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
