/* A library preloaded into the client that records where the X events a test sends it go, so a
 * close request that is not acted on can be followed: which thread read it off the X connection,
 * whether it reached the toolkit as a delete event, and whether the main loop went to sleep while
 * events it had already read waited in Xlib's queue (where poll() on the socket cannot see them).
 *
 *   LD_PRELOAD=.../libx_event_trace.so TORVALE_E2E_X_TRACE=PATH program
 *
 * Each process that has the library writes the lines below to PATH.PID (the web engine's helper
 * processes inherit it and write files of their own):
 *
 *   TIME THREAD client-message window=0xW type=A data=D   a sent ClientMessage read off the socket
 *   TIME THREAD delete-event                             a delete event reached the toolkit
 *   TIME THREAD delete-event handled                     ... and the toolkit returned from it
 *   TIME THREAD grab WHAT                                a toolkit or seat grab began or ended
 *   TIME THREAD stall queued=N timeout=T                 the main loop slept with N events queued
 *
 * TIME is CLOCK_MONOTONIC in seconds; THREAD is "main" or "thread:NAME". Only the main loop's own
 * long sleeps count as stalls (a timeout of -1 or of a second or more): a frame's short wait
 * between pausing and resuming events is GDK's design. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#define REAL(name) real_##name
#define LOOKUP(name)                                     \
  do {                                                   \
    if (!REAL(name)) REAL(name) = dlsym(RTLD_NEXT, #name); \
  } while (0)

static int g_x_fd = -1;
static void* g_display; /* the Xlib display GDK reads events from */
static int g_log_fd = -2;
static pthread_mutex_t g_stream_lock = PTHREAD_MUTEX_INITIALIZER;

static int on_main_thread(void) { return (pid_t)syscall(SYS_gettid) == getpid(); }

static void trace(const char* format, ...) {
  if (g_log_fd == -2) {
    const char* path = getenv("TORVALE_E2E_X_TRACE");
    char name[4096];
    g_log_fd = -1;
    if (path && *path && snprintf(name, sizeof name, "%s.%d", path, (int)getpid()) < (int)sizeof name)
      g_log_fd = open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  if (g_log_fd < 0) return;
  char thread[40] = "main";
  if (!on_main_thread()) {
    char comm[17] = "?";
    pthread_getname_np(pthread_self(), comm, sizeof comm);
    snprintf(thread, sizeof thread, "thread:%s", comm);
  }
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[512];
  int n = snprintf(line, sizeof line, "%ld.%06ld %s ", (long)now.tv_sec, now.tv_nsec / 1000, thread);
  va_list args;
  va_start(args, format);
  n += vsnprintf(line + n, sizeof line - (size_t)n - 1, format, args);
  va_end(args);
  if (n > (int)sizeof line - 2) n = (int)sizeof line - 2;
  line[n++] = '\n';
  (void)!write(g_log_fd, line, (size_t)n); /* one write per line: lines of threads never mix */
}

/* The X connection is the client's Unix socket to the server's /tmp/.X11-unix/X<n> (an abstract
 * name or a path). */
static int (*REAL(connect))(int, const struct sockaddr*, socklen_t);
int connect(int fd, const struct sockaddr* address, socklen_t length) {
  LOOKUP(connect);
  int result = REAL(connect)(fd, address, length);
  if (result == 0 && address && address->sa_family == AF_UNIX &&
      length > offsetof(struct sockaddr_un, sun_path) + 1) {
    const struct sockaddr_un* unix_address = (const struct sockaddr_un*)address;
    const char* path = unix_address->sun_path[0] ? unix_address->sun_path : unix_address->sun_path + 1;
    if (strstr(path, "/.X11-unix/X")) g_x_fd = fd;
  }
  return result;
}

/* What the server sends: the setup answer (8 bytes and 4 * a 16-bit length), then 32-byte units
 * of which replies and generic events carry 4 * a 32-bit length more. The bytes of a unit may
 * come in several reads. The client speaks its own byte order, little-endian here. */
static struct {
  int setup_done;
  unsigned char head[32];
  size_t have;      /* bytes of head gathered */
  uint64_t skip;    /* bytes still to pass over (the rest of a long unit) */
} g_stream;

static uint32_t u32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

static void unit_complete(void) {
  const unsigned char* h = g_stream.head;
  if (!g_stream.setup_done) {
    g_stream.setup_done = 1;
    /* 8 + 4n bytes in all, of which 32 are gathered; a successful answer is never shorter. */
    uint32_t words = (uint32_t)(h[6] | h[7] << 8);
    g_stream.skip = words >= 6 ? 4ull * words - 24 : 0;
    return;
  }
  unsigned type = h[0] & 0x7f;
  if (h[0] == 1 || type == 35) g_stream.skip = 4ull * u32(h + 4);
  /* A ClientMessage that another client sent (the top bit marks a sent event), format 32. */
  if (h[0] == (33 | 0x80) && h[1] == 32)
    trace("client-message window=0x%x type=%u data=%u", u32(h + 4), u32(h + 8), u32(h + 12));
}

static void feed(const unsigned char* bytes, size_t count) {
  pthread_mutex_lock(&g_stream_lock);
  while (count > 0) {
    if (g_stream.skip > 0) {
      size_t step = g_stream.skip < count ? (size_t)g_stream.skip : count;
      g_stream.skip -= step;
      bytes += step;
      count -= step;
      continue;
    }
    size_t want = sizeof g_stream.head - g_stream.have;
    size_t step = want < count ? want : count;
    memcpy(g_stream.head + g_stream.have, bytes, step);
    g_stream.have += step;
    bytes += step;
    count -= step;
    if (g_stream.have == sizeof g_stream.head) {
      g_stream.have = 0;
      unit_complete();
    }
  }
  pthread_mutex_unlock(&g_stream_lock);
}

static void feed_iov(const struct iovec* parts, size_t count, ssize_t total) {
  for (size_t i = 0; i < count && total > 0; i++) {
    size_t step = parts[i].iov_len < (size_t)total ? parts[i].iov_len : (size_t)total;
    feed(parts[i].iov_base, step);
    total -= (ssize_t)step;
  }
}

static ssize_t (*REAL(read))(int, void*, size_t);
ssize_t read(int fd, void* buffer, size_t count) {
  LOOKUP(read);
  ssize_t got = REAL(read)(fd, buffer, count);
  if (got > 0 && fd == g_x_fd) feed(buffer, (size_t)got);
  return got;
}

static ssize_t (*REAL(recv))(int, void*, size_t, int);
ssize_t recv(int fd, void* buffer, size_t count, int flags) {
  LOOKUP(recv);
  ssize_t got = REAL(recv)(fd, buffer, count, flags);
  if (got > 0 && fd == g_x_fd && !(flags & MSG_PEEK)) feed(buffer, (size_t)got);
  return got;
}

static ssize_t (*REAL(readv))(int, const struct iovec*, int);
ssize_t readv(int fd, const struct iovec* parts, int count) {
  LOOKUP(readv);
  ssize_t got = REAL(readv)(fd, parts, count);
  if (got > 0 && fd == g_x_fd) feed_iov(parts, (size_t)count, got);
  return got;
}

static ssize_t (*REAL(recvmsg))(int, struct msghdr*, int);
ssize_t recvmsg(int fd, struct msghdr* message, int flags) {
  LOOKUP(recvmsg);
  ssize_t got = REAL(recvmsg)(fd, message, flags);
  if (got > 0 && fd == g_x_fd && !(flags & MSG_PEEK)) feed_iov(message->msg_iov, message->msg_iovlen, got);
  return got;
}

/* GDK asks Xlib for pending events with its own display; that is the one the main loop serves. */
static int (*REAL(XPending))(void*);
int XPending(void* display) {
  LOOKUP(XPending);
  g_display = display;
  return REAL(XPending)(display);
}

static int (*REAL(poll))(struct pollfd*, nfds_t, int);
int poll(struct pollfd* fds, nfds_t count, int timeout) {
  LOOKUP(poll);
  /* Xlib's own waits poll the socket alone and hold the display's lock; the main loop polls it
   * with its wake-up descriptor and holds nothing. */
  if (g_display && g_x_fd >= 0 && count >= 2 && (timeout < 0 || timeout >= 1000) && on_main_thread()) {
    int watched = 0;
    for (nfds_t i = 0; i < count; i++) watched |= fds[i].fd == g_x_fd;
    static int (*queued)(void*, int);
    if (!queued) queued = dlsym(RTLD_DEFAULT, "XEventsQueued");
    int waiting = watched && queued ? queued(g_display, 0 /* QueuedAlready */) : 0;
    if (waiting > 0) trace("stall queued=%d timeout=%d", waiting, timeout);
  }
  return REAL(poll)(fds, count, timeout);
}

/* The toolkit installs its event handler once; the library puts itself in between. */
typedef void (*EventFunc)(void* event, void* data);
static EventFunc g_toolkit_handler;
static void watch_event(void* event, void* data) {
  const int delete_event = 0; /* GDK_DELETE; the type is the event's first member */
  int type = *(const int*)event;
  if (type == delete_event) trace("delete-event");
  g_toolkit_handler(event, data);
  if (type == delete_event) trace("delete-event handled");
}

static void (*REAL(gdk_event_handler_set))(EventFunc, void*, void (*)(void*));
void gdk_event_handler_set(EventFunc func, void* data, void (*notify)(void*)) {
  LOOKUP(gdk_event_handler_set);
  g_toolkit_handler = func;
  REAL(gdk_event_handler_set)(func ? watch_event : NULL, data, notify);
}

static void (*REAL(gtk_grab_add))(void*);
void gtk_grab_add(void* widget) {
  LOOKUP(gtk_grab_add);
  trace("grab gtk_grab_add");
  REAL(gtk_grab_add)(widget);
}

static void (*REAL(gtk_grab_remove))(void*);
void gtk_grab_remove(void* widget) {
  LOOKUP(gtk_grab_remove);
  trace("grab gtk_grab_remove");
  REAL(gtk_grab_remove)(widget);
}

static void (*REAL(gtk_device_grab_add))(void*, void*, int);
void gtk_device_grab_add(void* widget, void* device, int block_others) {
  LOOKUP(gtk_device_grab_add);
  trace("grab gtk_device_grab_add");
  REAL(gtk_device_grab_add)(widget, device, block_others);
}

typedef int (*SeatGrab)(void*, void*, int, int, void*, void*, void*, void*);
static SeatGrab REAL(gdk_seat_grab);
int gdk_seat_grab(void* seat, void* window, int capabilities, int owner_events, void* cursor,
                  void* event, void* prepare, void* prepare_data) {
  LOOKUP(gdk_seat_grab);
  trace("grab gdk_seat_grab");
  return REAL(gdk_seat_grab)(seat, window, capabilities, owner_events, cursor, event, prepare,
                             prepare_data);
}
