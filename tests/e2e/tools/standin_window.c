/* A plain GTK window that the harness's own test drives in place of the client: it is found by
 * its title, photographed, and closed the way a window manager closes a window.
 *
 *   standin_window TITLE WIDTH HEIGHT RRGGBB
 *
 * The window is filled with the given colour. When the window is asked to close (a
 * WM_DELETE_WINDOW message reaches GTK as a delete event), "delete-event" is printed on standard
 * output and the program ends with code 0. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static double g_rgb[3];

static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer user_data) {
  (void)widget, (void)user_data;
  cairo_set_source_rgb(cr, g_rgb[0], g_rgb[1], g_rgb[2]);
  cairo_paint(cr);
  return TRUE;
}

static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer user_data) {
  (void)widget, (void)event, (void)user_data;
  printf("delete-event\n");
  fflush(stdout);
  gtk_main_quit();
  return TRUE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 5) {
    fprintf(stderr, "usage: standin_window TITLE WIDTH HEIGHT RRGGBB\n");
    return 1;
  }
  unsigned long colour = strtoul(argv[4], NULL, 16);
  for (int i = 0; i < 3; i++) g_rgb[i] = (double)((colour >> (16 - 8 * i)) & 0xff) / 255.0;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argv[1]);
  gtk_window_set_default_size(GTK_WINDOW(window), atoi(argv[2]), atoi(argv[3]));
  GtkWidget* area = gtk_drawing_area_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  g_signal_connect(area, "draw", G_CALLBACK(on_draw), NULL);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
