"""Looking at and acting on the session's X display: windows, their state, input, screenshots."""

import re
import subprocess
from dataclasses import dataclass

from .image import Image
from .tools import tool_path
from .waiting import wait_until

MAXIMIZED = ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")
FULLSCREEN = "_NET_WM_STATE_FULLSCREEN"
HIDDEN = "_NET_WM_STATE_HIDDEN"


@dataclass(frozen=True)
class WindowInfo:
    """One reading of a window: geometry of its client area in root coordinates, title, states."""

    id: int
    x: int
    y: int
    width: int
    height: int
    map_state: str  # "unmapped", "unviewable" or "viewable"
    override_redirect: bool
    title: str
    wm_state: str  # ICCCM: "normal", "iconic", "withdrawn", or "" when the WM set none
    pid: int  # _NET_WM_PID, 0 when unset
    min_size: tuple  # (width, height) from WM_NORMAL_HINTS, or None
    net_wm_state: frozenset  # _NET_WM_STATE atom names

    @property
    def size(self):
        return (self.width, self.height)

    @property
    def viewable(self):
        return self.map_state == "viewable"

    @property
    def maximized(self):
        return all(a in self.net_wm_state for a in MAXIMIZED)

    @property
    def fullscreen(self):
        return FULLSCREEN in self.net_wm_state

    @property
    def minimized(self):
        return self.wm_state == "iconic" or HIDDEN in self.net_wm_state


class Window:
    """A top-level window on the session's display, by its X id."""

    def __init__(self, x11, window_id):
        self.x11 = x11
        self.id = window_id

    def __repr__(self):
        return f"Window(0x{self.id:x})"

    def __eq__(self, other):
        return isinstance(other, Window) and other.id == self.id

    def __hash__(self):
        return hash(self.id)

    @property
    def hex(self):
        return f"0x{self.id:x}"

    def info(self):
        """The window's current WindowInfo, or None once the window is gone."""
        result = self.x11.probe("info", self.hex, check=False)
        if result.returncode != 0:
            return None
        fields = dict(line.split("=", 1) for line in result.stdout.splitlines() if "=" in line)
        min_size = fields.get("min_size", "")
        return WindowInfo(
            id=self.id, x=int(fields["x"]), y=int(fields["y"]), width=int(fields["width"]),
            height=int(fields["height"]), map_state=fields["map_state"],
            override_redirect=fields["override_redirect"] == "1", title=fields["title"],
            wm_state=fields["wm_state"], pid=int(fields["pid"]),
            min_size=tuple(int(v) for v in min_size.split("x")) if min_size else None,
            net_wm_state=frozenset(fields["_NET_WM_STATE"].split()))

    def exists(self):
        return self.info() is not None

    def wait_for(self, predicate, timeout=10, what="the window's state"):
        """Waits until `predicate(info)` holds and returns that WindowInfo."""
        def check():
            info = self.info()
            return info if info is not None and predicate(info) else None
        return wait_until(check, timeout, f"{what} of {self}")

    def wait_gone(self, timeout=10):
        """Waits until the window is destroyed or unmapped."""
        def gone():
            info = self.info()
            return info is None or not info.viewable
        wait_until(gone, timeout, f"{self} to go away")

    # Acting on the window

    def close(self):
        """Sends WM_DELETE_WINDOW, as a window manager does when the user closes the window."""
        self.x11.probe("close", self.hex)

    def activate(self):
        """Raises and focuses the window (through the window manager when there is one)."""
        if self.x11.window_manager_running():
            self.x11.xdotool("windowactivate", "--sync", str(self.id))
        else:
            self.x11.xdotool("windowfocus", "--sync", str(self.id))

    def minimize(self):
        self.x11.xdotool("windowminimize", "--sync", str(self.id))

    def change_state(self, action, *atoms):
        """Asks the window manager to add, remove or toggle one or two _NET_WM_STATE atoms."""
        self.x11.probe("change-state", self.hex, action, *atoms)

    def maximize(self):
        self.change_state("add", *MAXIMIZED)

    def unmaximize(self):
        self.change_state("remove", *MAXIMIZED)

    def move(self, x, y):
        self.x11.xdotool("windowmove", "--sync", str(self.id), str(x), str(y))

    def resize(self, width, height):
        self.x11.xdotool("windowsize", "--sync", str(self.id), str(width), str(height))

    def key(self, *keys):
        """Focuses the window and presses keys by their xdotool names ("ctrl+q", "Return")."""
        self.activate()
        self.x11.xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.activate()
        self.x11.xdotool("type", "--delay", "20", "--", text)

    def click(self, x, y, button=1):
        """A real pointer click at (x, y) relative to the window's client area."""
        self.x11.xdotool("mousemove", "--window", str(self.id), "--sync", str(x), str(y),
                         "click", str(button))

    def screenshot(self, path):
        """The window's client area as a PNG file; returns an Image of it."""
        return self.x11.screenshot(path, window=self)

    def wait_for_image(self, path, predicate, timeout=15, what="the expected picture"):
        """Photographs the window until `predicate(image)` holds and returns that Image. Painting
        lags behind loading, so one screenshot taken as soon as a page reports may be blank."""
        def check():
            image = self.screenshot(path)
            return image if predicate(image) else None
        return wait_until(check, timeout, f"{what} in {self}", interval=0.2)


class WindowWatcher:
    """Records every top-level window shown while it runs, so that a window that comes and goes
    between two looks is still seen (for "no window was shown" checks)."""

    def __init__(self, x11):
        self.x11 = x11
        self.process = x11.session.spawn("x11-watch", [tool_path("x11_probe"), "watch"])

        def ready():
            if not self.process.running:
                raise RuntimeError(f"the window watcher ended\n{self.process.describe()}")
            return self.process.stdout_text().startswith("ready")

        wait_until(ready, 10, "the window watcher to start")

    def sync(self, timeout=10):
        """Returns once the watcher has seen every event that the X server handled before this
        call, such as the requests of a client that has exited."""
        count = self._lines().count("sync")
        self.x11.session.run(["xprop", "-root", "-f", "_E2E_WATCH_SYNC", "32c", "-set",
                              "_E2E_WATCH_SYNC", str(count + 1)])
        wait_until(lambda: self._lines().count("sync") > count, timeout, "the window watcher")

    def _lines(self):
        return self.process.stdout_text().splitlines()

    def windows(self, pid=None):
        """The windows shown so far, oldest first; with `pid`, only those of that process."""
        self.sync()
        shown = []
        for line in self._lines():
            if line in ("ready", "sync"):
                continue
            wid, wpid = line.split()
            if (pid is None and wpid != "0") or (pid is not None and int(wpid) == pid):
                window = Window(self.x11, int(wid, 16))
                if window not in shown:
                    shown.append(window)
        return shown

    def wait_for_windows(self, pid=None, timeout=10):
        """Waits until at least one window (of `pid`) has been seen and returns windows()."""
        return wait_until(lambda: self.windows(pid), timeout, "a window to be shown")

    def stop(self):
        self.process.stop()


class X11:
    """Tools run against the session's display."""

    def __init__(self, session):
        self.session = session

    def _run(self, argv, check=True, timeout=15):
        return self.session.run(argv, timeout=timeout, check=check)

    def probe(self, *args, check=True):
        return self._run([tool_path("x11_probe"), *args], check=check)

    def xdotool(self, *args, check=True):
        return self._run(["xdotool", *args], check=check)

    def window_manager_running(self):
        out = self._run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout
        return "window id" in out

    def clients(self, pid=None):
        """The top-level windows: the WM's client list, or without a WM the root's mapped
        children. With `pid`, only the windows whose _NET_WM_PID is that process."""
        windows = []
        for line in self.probe("clients").stdout.split("\n"):
            if line.strip():
                wid, wpid = line.split()
                if pid is None or int(wpid) == pid:
                    windows.append(Window(self, int(wid, 16)))
        return windows

    def visible_clients(self, pid=None):
        visible = []
        for window in self.clients(pid):
            info = window.info()
            if info is not None and info.viewable:
                visible.append(window)
        return visible

    def find_window(self, title=r"^Torvale$", pid=None, timeout=20, visible=True):
        """Waits for a top-level window whose title matches the regular expression `title`."""
        pattern = re.compile(title)

        def search():
            for window in self.clients(pid):
                info = window.info()
                if info and pattern.search(info.title) and (info.viewable or not visible):
                    return window
            return None

        return wait_until(search, timeout, f"a window titled {title!r}"
                          + (f" of pid {pid}" if pid else ""))

    def watch_windows(self):
        """Starts a WindowWatcher; it ends with the session, or earlier by its stop()."""
        return WindowWatcher(self)

    def active_window(self):
        result = self.xdotool("getactivewindow", check=False)
        return Window(self, int(result.stdout)) if result.returncode == 0 else None

    def screenshot(self, path, window=None):
        """The whole screen (or one window) as a PNG file at `path`; returns its Image."""
        target = window.hex if window is not None else "root"
        argv = [tool_path("x11_probe"), "shot", target]
        try:
            result = subprocess.run(argv, env=self.session.environment(), capture_output=True,
                                    timeout=30)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"screenshot of {target} timed out") from None
        if result.returncode != 0:
            raise AssertionError(f"screenshot of {target} failed: {result.stderr.decode()}")
        return Image.from_ppm(result.stdout).save_png(path)
