/* Starts a program and reports, on the CLOCK_MONOTONIC clock, when it was executed and when its
 * first top-level window became viewable on the X display.
 *
 *   map_probe PROGRAM [ARG...]
 *
 * Standard output, one line each, in this order:
 *   exec NS                 the time just before the program's execve, in the child
 *   pid PID                 the program's process id
 *   mapped NS 0xWINDOW WxH  the first window whose _NET_WM_PID is PID turned viewable
 *   cpu NS WAIT_NS          by then, the time the program's threads had run on a CPU and had
 *                           waited for one (from /proc/PID/task/TID/schedstat); on a busy
 *                           machine the first is the steadier measure of the work done
 * The probe then waits for the program and exits with its status; SIGTERM and SIGINT are
 * passed on to it. Exit code 127 when the program cannot be executed, 2 without a display.
 *
 * The root's SubstructureNotify is selected before the program starts, so no window is missed.
 * With a window manager the client window is mapped inside a frame that is mapped separately,
 * in either order; both maps reach the probe (the frame's through the root, the client's
 * through its own StructureNotify), and the window counts once it is viewable. */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static pid_t g_child = -1;

static int64_t now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

/* Windows vanish while we look at them; that is no failure of the probe. */
static int ignore_x_error(Display* dpy, XErrorEvent* ev) {
  (void)dpy;
  (void)ev;
  return 0;
}

static void pass_on(int sig) {
  if (g_child > 0) kill(g_child, sig);
}

static long window_pid(Display* dpy, Window win, Atom net_wm_pid) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = NULL;
  long pid = 0;
  if (XGetWindowProperty(dpy, win, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &left, &data) == Success &&
      data && format == 32 && count == 1) {
    pid = (long)*(unsigned long*)data;
  }
  if (data) XFree(data);
  return pid;
}

/* Sums the scheduler's run and wait times over the threads of `pid`. */
static void print_cpu_times(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
  DIR* tasks = opendir(path);
  long long run = 0, wait = 0;
  for (struct dirent* task; tasks && (task = readdir(tasks));) {
    if (task->d_name[0] == '.') continue;
    char file[320];
    snprintf(file, sizeof file, "/proc/%d/task/%s/schedstat", (int)pid, task->d_name);
    FILE* stat = fopen(file, "r");
    long long task_run = 0, task_wait = 0;
    if (stat && fscanf(stat, "%lld %lld", &task_run, &task_wait) == 2) {
      run += task_run;
      wait += task_wait;
    }
    if (stat) fclose(stat);
  }
  if (tasks) closedir(tasks);
  printf("cpu %lld %lld\n", run, wait);
}

/* Runs the program in a child; returns its pid once execve has succeeded. The time is taken in
 * the child and handed over on a pipe that the successful execve closes. */
static pid_t start_program(char** argv) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    perror("map_probe: pipe");
    exit(2);
  }
  pid_t pid = fork();
  if (pid < 0) {
    perror("map_probe: fork");
    exit(2);
  }
  if (pid == 0) {
    close(fds[0]);
    int64_t start = now_ns();
    if (write(fds[1], &start, sizeof start) != sizeof start) _exit(127);
    execvp(argv[0], argv);
    int error = errno;
    if (write(fds[1], &error, sizeof error) < 0) _exit(127);
    _exit(127);
  }
  close(fds[1]);
  int64_t start = 0;
  int error = 0;
  if (read(fds[0], &start, sizeof start) != sizeof start) {
    fprintf(stderr, "map_probe: the child ended before it could run %s\n", argv[0]);
    exit(127);
  }
  if (read(fds[0], &error, sizeof error) == sizeof error) {
    fprintf(stderr, "map_probe: cannot run %s: %s\n", argv[0], strerror(error));
    exit(127);
  }
  close(fds[0]);
  printf("exec %lld\npid %d\n", (long long)start, (int)pid);
  fflush(stdout);
  return pid;
}

/* Waits for the first viewable top-level window of `pid`; ends the probe if the program ends
 * first. */
static void watch_for_map(Display* dpy, pid_t pid) {
  Window root = DefaultRootWindow(dpy);
  Atom net_wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
  Window candidates[256];
  int count = 0;
  for (;;) {
    /* Poll the connection, so that a program that dies without a window ends the probe. */
    while (XPending(dpy) == 0) {
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        fprintf(stderr, "map_probe: the program ended before it showed a window\n");
        exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      }
      XFlush(dpy);
      fd_set read_set;
      FD_ZERO(&read_set);
      FD_SET(ConnectionNumber(dpy), &read_set);
      struct timeval wait = {0, 50000};
      select(ConnectionNumber(dpy) + 1, &read_set, NULL, NULL, &wait);
    }
    XEvent ev;
    XNextEvent(dpy, &ev);
    int64_t at = now_ns();
    if (ev.type == CreateNotify && ev.xcreatewindow.parent == root &&
        !ev.xcreatewindow.override_redirect && count < 256) {
      candidates[count++] = ev.xcreatewindow.window;
      XSelectInput(dpy, ev.xcreatewindow.window, StructureNotifyMask);
      continue;
    }
    if (ev.type != MapNotify) continue;
    for (int i = 0; i < count; i++) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(dpy, candidates[i], &attributes)) continue;
      if (attributes.map_state != IsViewable) continue;
      if (window_pid(dpy, candidates[i], net_wm_pid) != pid) continue;
      printf("mapped %lld 0x%lx %dx%d\n", (long long)at, candidates[i], attributes.width,
             attributes.height);
      print_cpu_times(pid);
      fflush(stdout);
      return;
    }
  }
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: map_probe PROGRAM [ARG...]\n");
    return 1;
  }
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "map_probe: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(ignore_x_error);
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  XSync(dpy, False);

  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = pass_on;
  sigaction(SIGTERM, &action, NULL);
  sigaction(SIGINT, &action, NULL);

  g_child = start_program(argv + 1);
  watch_for_map(dpy, g_child);
  XCloseDisplay(dpy);

  int status = 0;
  while (waitpid(g_child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
