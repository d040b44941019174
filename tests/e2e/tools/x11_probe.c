/* What the end-to-end tests ask of the X server that xdotool and xprop cannot give reliably:
 * a real WM_DELETE_WINDOW client message (what a window manager sends when the user clicks the
 * close button), the ICCCM and EWMH state of a window read as exact atom names, and EWMH state
 * change requests (maximize, fullscreen) sent to the window manager.
 *
 *   x11_probe close WINDOW
 *   x11_probe info WINDOW          key=value lines, see print_info
 *   x11_probe change-state WINDOW add|remove|toggle ATOM [ATOM]
 *   x11_probe icon WINDOW [X,Y ...]
 *                                  the icon pixmap and mask of WM_HINTS: "pixmap=WxHxDEPTH" and
 *                                  "mask=WxHxDEPTH" (empty when absent), then for each point
 *                                  "X,Y=RRGGBB MASKBIT" read from them
 *   x11_probe clients              one "WINDOW PID" line per managed or mapped top-level window
 *   x11_probe shot WINDOW|root     the window's pixels on the screen as a binary PPM on stdout
 *   x11_probe watch                "ready", then one "WINDOW PID" line for every top-level window
 *                                  that is shown from then on, until killed; "sync" each time
 *                                  the root's _E2E_WATCH_SYNC property is set
 *
 * The display comes from DISPLAY. Exit code 0 on success, 1 on a usage error, 2 when the request
 * cannot be made (bad window, missing protocol). */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int g_x_error = 0;

static int on_x_error(Display* dpy, XErrorEvent* ev) {
  char text[256];
  XGetErrorText(dpy, ev->error_code, text, sizeof text);
  fprintf(stderr, "x11_probe: X error: %s\n", text);
  g_x_error = 1;
  return 0;
}

static Window parse_window(const char* text) {
  char* end = NULL;
  unsigned long value = strtoul(text, &end, 0);
  if (end == text || *end != '\0') {
    fprintf(stderr, "x11_probe: not a window id: %s\n", text);
    exit(1);
  }
  return (Window)value;
}

/* Reads a whole property; the caller frees the data with XFree. Returns the item count. */
static unsigned long get_property(Display* dpy, Window win, const char* name, Atom type,
                                  int* format, unsigned char** data) {
  Atom actual_type = None;
  unsigned long count = 0, remaining = 0;
  *data = NULL;
  Atom prop = XInternAtom(dpy, name, False);
  if (XGetWindowProperty(dpy, win, prop, 0, 1 << 20, False, type, &actual_type, format, &count,
                         &remaining, data) != Success ||
      actual_type == None) {
    if (*data) XFree(*data);
    *data = NULL;
    return 0;
  }
  return count;
}

static int has_protocol(Display* dpy, Window win, Atom protocol) {
  Atom* protocols = NULL;
  int count = 0, found = 0;
  if (XGetWMProtocols(dpy, win, &protocols, &count)) {
    for (int i = 0; i < count; i++) found |= protocols[i] == protocol;
    XFree(protocols);
  }
  return found;
}

static int do_close(Display* dpy, Window win) {
  Atom wm_protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  Atom wm_delete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  if (!has_protocol(dpy, win, wm_delete)) {
    fprintf(stderr, "x11_probe: window 0x%lx does not take WM_DELETE_WINDOW\n", win);
    return 2;
  }
  XEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = win;
  ev.xclient.message_type = wm_protocols;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)wm_delete;
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, win, False, NoEventMask, &ev);
  XSync(dpy, False);
  return g_x_error ? 2 : 0;
}

static void print_atom_list(Display* dpy, Window win, const char* property) {
  int format = 0;
  unsigned char* data = NULL;
  unsigned long count = get_property(dpy, win, property, XA_ATOM, &format, &data);
  printf("%s=", property);
  for (unsigned long i = 0; i < count; i++) {
    char* name = XGetAtomName(dpy, ((Atom*)data)[i]);
    printf("%s%s", i ? " " : "", name ? name : "?");
    if (name) XFree(name);
  }
  printf("\n");
  if (data) XFree(data);
}

/* The title as the window manager shows it: _NET_WM_NAME (UTF-8) when set, else WM_NAME. */
static void print_title(Display* dpy, Window win) {
  int format = 0;
  unsigned char* data = NULL;
  unsigned long count = get_property(dpy, win, "_NET_WM_NAME",
                                     XInternAtom(dpy, "UTF8_STRING", False), &format, &data);
  if (count == 0) count = get_property(dpy, win, "WM_NAME", AnyPropertyType, &format, &data);
  printf("title=");
  if (data && format == 8) fwrite(data, 1, count, stdout);
  printf("\n");
  if (data) XFree(data);
}

static unsigned long first_cardinal(Display* dpy, Window win, const char* property, Atom type,
                                    int* found) {
  int format = 0;
  unsigned char* data = NULL;
  unsigned long value = 0;
  *found = get_property(dpy, win, property, type, &format, &data) > 0 && format == 32;
  if (*found) value = ((unsigned long*)data)[0];
  if (data) XFree(data);
  return value;
}

static int print_info(Display* dpy, Window win) {
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy, win, &attrs)) return 2;
  int root_x = 0, root_y = 0;
  Window child;
  XTranslateCoordinates(dpy, win, attrs.root, 0, 0, &root_x, &root_y, &child);
  static const char* map_states[] = {"unmapped", "unviewable", "viewable"};
  printf("x=%d\ny=%d\nwidth=%d\nheight=%d\n", root_x, root_y, attrs.width, attrs.height);
  printf("map_state=%s\noverride_redirect=%d\n", map_states[attrs.map_state],
         attrs.override_redirect);
  print_title(dpy, win);

  int found = 0;
  Atom wm_state_atom = XInternAtom(dpy, "WM_STATE", False);
  unsigned long wm_state = first_cardinal(dpy, win, "WM_STATE", wm_state_atom, &found);
  static const char* wm_states[] = {"withdrawn", "normal", "zoom", "iconic"};
  printf("wm_state=%s\n", !found ? "" : wm_state < 4 ? wm_states[wm_state] : "?");
  unsigned long pid = first_cardinal(dpy, win, "_NET_WM_PID", XA_CARDINAL, &found);
  printf("pid=%lu\n", found ? pid : 0UL);

  XSizeHints hints;
  long supplied = 0;
  if (XGetWMNormalHints(dpy, win, &hints, &supplied) && (hints.flags & PMinSize))
    printf("min_size=%dx%d\n", hints.min_width, hints.min_height);
  else
    printf("min_size=\n");

  print_atom_list(dpy, win, "_NET_WM_STATE");
  return g_x_error ? 2 : 0;
}

static int do_change_state(Display* dpy, Window win, const char* action, const char* first,
                           const char* second) {
  long code;
  if (strcmp(action, "remove") == 0)
    code = 0;
  else if (strcmp(action, "add") == 0)
    code = 1;
  else if (strcmp(action, "toggle") == 0)
    code = 2;
  else {
    fprintf(stderr, "x11_probe: action must be add, remove or toggle\n");
    return 1;
  }
  XEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = win;
  ev.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = code;
  ev.xclient.data.l[1] = (long)XInternAtom(dpy, first, False);
  ev.xclient.data.l[2] = second ? (long)XInternAtom(dpy, second, False) : 0;
  ev.xclient.data.l[3] = 1; /* the request comes from an ordinary application */
  XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &ev);
  XSync(dpy, False);
  return g_x_error ? 2 : 0;
}

static int drawable_geometry(Display* dpy, Drawable d, unsigned* width, unsigned* height,
                             unsigned* depth) {
  Window root;
  int x, y;
  unsigned border;
  return d != None && XGetGeometry(dpy, d, &root, &x, &y, width, height, &border, depth);
}

static int print_icon(Display* dpy, Window win, int npoints, char** points) {
  XWMHints* hints = XGetWMHints(dpy, win);
  Pixmap pixmap = hints && (hints->flags & IconPixmapHint) ? hints->icon_pixmap : None;
  Pixmap mask = hints && (hints->flags & IconMaskHint) ? hints->icon_mask : None;
  if (hints) XFree(hints);
  unsigned w = 0, h = 0, depth = 0, mw = 0, mh = 0, mdepth = 0;
  int has_pixmap = drawable_geometry(dpy, pixmap, &w, &h, &depth);
  int has_mask = drawable_geometry(dpy, mask, &mw, &mh, &mdepth);
  if (has_pixmap) printf("pixmap=%ux%ux%u\n", w, h, depth); else printf("pixmap=\n");
  if (has_mask) printf("mask=%ux%ux%u\n", mw, mh, mdepth); else printf("mask=\n");
  if (!has_pixmap) return g_x_error ? 2 : 0;
  XImage* image = XGetImage(dpy, pixmap, 0, 0, w, h, AllPlanes, ZPixmap);
  XImage* bits = has_mask ? XGetImage(dpy, mask, 0, 0, mw, mh, 1, XYPixmap) : NULL;
  for (int i = 0; i < npoints && image; i++) {
    unsigned x = 0, y = 0;
    if (sscanf(points[i], "%u,%u", &x, &y) != 2 || x >= w || y >= h) {
      fprintf(stderr, "x11_probe: not a point inside the icon: %s\n", points[i]);
      return 1;
    }
    unsigned long masked = bits && x < mw && y < mh ? XGetPixel(bits, (int)x, (int)y) : 1;
    printf("%u,%u=%06lx %lu\n", x, y, XGetPixel(image, (int)x, (int)y) & 0xffffff, masked);
  }
  if (image) XDestroyImage(image);
  if (bits) XDestroyImage(bits);
  return g_x_error ? 2 : 0;
}

static void print_client(Display* dpy, Window win) {
  int found = 0;
  unsigned long pid = first_cardinal(dpy, win, "_NET_WM_PID", XA_CARDINAL, &found);
  printf("0x%lx %lu\n", win, found ? pid : 0UL);
}

/* With a window manager its _NET_CLIENT_LIST is the truth; without one, every mapped child of the
 * root that is not override-redirect (menus, tooltips) is a top-level window. */
static int list_clients(Display* dpy) {
  Window root = DefaultRootWindow(dpy);
  int format = 0;
  unsigned char* data = NULL;
  unsigned long count = get_property(dpy, root, "_NET_CLIENT_LIST", XA_WINDOW, &format, &data);
  if (data) {
    for (unsigned long i = 0; i < count; i++) print_client(dpy, ((Window*)data)[i]);
    XFree(data);
    return 0;
  }
  Window root_ret, parent;
  Window* children = NULL;
  unsigned int n = 0;
  if (!XQueryTree(dpy, root, &root_ret, &parent, &children, &n)) return 2;
  for (unsigned int i = 0; i < n; i++) {
    XWindowAttributes attrs;
    if (XGetWindowAttributes(dpy, children[i], &attrs) && attrs.map_state == IsViewable &&
        !attrs.override_redirect)
      print_client(dpy, children[i]);
  }
  if (children) XFree(children);
  return 0;
}

static int client_list_has(Window* list, unsigned long count, Window win) {
  for (unsigned long i = 0; i < count; i++)
    if (list[i] == win) return 1;
  return 0;
}

/* A window shown and destroyed again between two looks would escape polling, so this reports
 * every show as it happens: without a window manager as the root's children are mapped, with one
 * as windows join its _NET_CLIENT_LIST (the root's mapped children are then its frames). */
_Noreturn static void watch(Display* dpy) {
  Window root = DefaultRootWindow(dpy);
  Atom client_list = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
  Atom sync = XInternAtom(dpy, "_E2E_WATCH_SYNC", False);
  XSelectInput(dpy, root, SubstructureNotifyMask | PropertyChangeMask);
  int format = 0;
  unsigned char* data = NULL;
  unsigned long known_count =
      get_property(dpy, root, "_NET_CLIENT_LIST", XA_WINDOW, &format, &data);
  Window* known = (Window*)data;
  XSync(dpy, False);
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == MapNotify && ev.xmap.event == root && !ev.xmap.override_redirect) {
      print_client(dpy, ev.xmap.window);
    } else if (ev.type == PropertyNotify && ev.xproperty.atom == client_list) {
      unsigned long count = get_property(dpy, root, "_NET_CLIENT_LIST", XA_WINDOW, &format, &data);
      for (unsigned long i = 0; i < count; i++)
        if (!client_list_has(known, known_count, ((Window*)data)[i]))
          print_client(dpy, ((Window*)data)[i]);
      if (known) XFree(known);
      known = (Window*)data;
      known_count = count;
    } else if (ev.type == PropertyNotify && ev.xproperty.atom == sync) {
      /* Events reach every client in the server's order: whatever a process did before a
       * test set this property has been reported above by now. */
      printf("sync\n");
    }
    fflush(stdout);
  }
}

static int channel_shift(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    shift++;
  }
  return shift;
}

/* A screenshot in one round trip: starting ImageMagick twice per picture takes seconds on a
 * loaded machine, longer than some of the states a test photographs last. Only the part of the
 * window inside the screen can be read. */
static int do_shot(Display* dpy, const char* target) {
  Window root = DefaultRootWindow(dpy);
  Window win = strcmp(target, "root") == 0 ? root : parse_window(target);
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy, win, &attrs)) return 2;
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(dpy, win, root, 0, 0, &rx, &ry, &child);
  int screen_w = DisplayWidth(dpy, DefaultScreen(dpy));
  int screen_h = DisplayHeight(dpy, DefaultScreen(dpy));
  int x0 = rx < 0 ? -rx : 0, y0 = ry < 0 ? -ry : 0;
  int x1 = rx + attrs.width > screen_w ? screen_w - rx : attrs.width;
  int y1 = ry + attrs.height > screen_h ? screen_h - ry : attrs.height;
  if (x1 <= x0 || y1 <= y0) return 2;
  XImage* image = XGetImage(dpy, win, x0, y0, x1 - x0, y1 - y0, AllPlanes, ZPixmap);
  if (!image) return 2;
  int rs = channel_shift(image->red_mask), gs = channel_shift(image->green_mask),
      bs = channel_shift(image->blue_mask);
  unsigned long rm = image->red_mask >> rs, gm = image->green_mask >> gs,
                bm = image->blue_mask >> bs;
  /* The usual 24-bit TrueColor layout, read without a call per pixel. */
  int direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  printf("P6\n%d %d\n255\n", image->width, image->height);
  unsigned char* row = malloc((size_t)image->width * 3);
  for (int y = 0; y < image->height; y++) {
    const unsigned char* line = (const unsigned char*)image->data + (size_t)y * image->bytes_per_line;
    for (int x = 0; x < image->width; x++) {
      unsigned long pixel = direct ? ((const uint32_t*)line)[x] : XGetPixel(image, x, y);
      row[(size_t)3 * x] = (unsigned char)(((pixel >> rs) & rm) * 255 / (rm ? rm : 1));
      row[3 * x + 1] = (unsigned char)(((pixel >> gs) & gm) * 255 / (gm ? gm : 1));
      row[3 * x + 2] = (unsigned char)(((pixel >> bs) & bm) * 255 / (bm ? bm : 1));
    }
    fwrite(row, 3, (size_t)image->width, stdout);
  }
  free(row);
  XDestroyImage(image);
  return g_x_error ? 2 : 0;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: x11_probe close|info|icon|change-state|clients|watch|shot ...\n");
    return 1;
  }
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "x11_probe: cannot open display\n");
    return 2;
  }
  XSetErrorHandler(on_x_error);
  const char* cmd = argv[1];
  int rc = 1;
  if (strcmp(cmd, "clients") == 0)
    rc = list_clients(dpy);
  else if (strcmp(cmd, "watch") == 0)
    watch(dpy);
  else if (strcmp(cmd, "close") == 0 && argc == 3)
    rc = do_close(dpy, parse_window(argv[2]));
  else if (strcmp(cmd, "shot") == 0 && argc == 3)
    rc = do_shot(dpy, argv[2]);
  else if (strcmp(cmd, "info") == 0 && argc == 3)
    rc = print_info(dpy, parse_window(argv[2]));
  else if (strcmp(cmd, "icon") == 0 && argc >= 3)
    rc = print_icon(dpy, parse_window(argv[2]), argc - 3, argv + 3);
  else if (strcmp(cmd, "change-state") == 0 && (argc == 5 || argc == 6))
    rc = do_change_state(dpy, parse_window(argv[2]), argv[3], argv[4], argc == 6 ? argv[5] : NULL);
  else
    fprintf(stderr, "x11_probe: bad arguments\n");
  fflush(stdout);
  XCloseDisplay(dpy);
  return rc;
}
