"""A sealed desktop session for one test: its own X display, session bus, window manager and
home folder, with nothing taken over from the developer's own session."""

import os
import random
import re
import resource
import secrets
import select
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path
from xml.sax.saxutils import escape

from .proc import ManagedProcess
from .waiting import WaitTimeout, wait_until
from .x11 import X11

STANDARD_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
SCREEN = "1920x1080x24"

# Taken over from the caller: a sanitizer build's programs read their options (and the
# suppressions file named there) from these, and would report other people's leaks without them.
PASSED_THROUGH = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "MSAN_OPTIONS",
                  "ASAN_SYMBOLIZER_PATH")

# Display numbers are drawn at random from far above those that desktops, xvfb-run and servers
# started with -displayfd use (they count up from 0 or 99). Two servers that try one number at
# once share the socket path in /tmp/.X11-unix, and the one that leaves last removes the other's
# socket: a number nobody else is likely to be using keeps that from happening, and a display is
# only used once it has answered with this session's own cookie and token.
DISPLAY_NUMBERS = range(1000, 59000)
DISPLAY_ATTEMPTS = 8
_SESSION_TOKEN_PROPERTY = "_TORVALE_E2E_SESSION"

_OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
</openbox_config>
"""

# No service folder but an empty one of the test's own: nothing on the machine (accessibility
# bus, dconf, a real portal) can be started on this bus behind the test's back.
_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class Session:
    """Xvfb, optionally a private session bus and openbox, and fresh folders in a temp folder.

    `bus=False` starts no bus and points the bus address at a socket that does not exist: left
    unset, GLib would start a bus of its own through dbus-launch on the X display."""

    def __init__(self, name="session", *, wm=True, bus=True, screen=SCREEN):
        self.name = re.sub(r"[^A-Za-z0-9_.-]+", "_", name.removeprefix("__main__."))[:100]
        self.want_wm = wm
        self.want_bus = bus
        self.screen = screen
        self.keep = bool(os.environ.get("TORVALE_E2E_KEEP"))
        self.processes = []
        self.root = Path(tempfile.mkdtemp(prefix="torvale-e2e-"))
        self.home = self.root / "home"
        self.config_home = self.home / ".config"
        self.data_home = self.home / ".local" / "share"
        self.cache_home = self.home / ".cache"
        self.runtime_dir = self.root / "runtime"
        self.logs = self.root / "logs"
        self.display = None
        self.bus_address = None
        self.env = {}
        self.x = X11(self)
        self.token = secrets.token_hex(16)
        self._xvfb = None
        self._bus = None
        self._openbox = None

    # Lifecycle

    def start(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def _start(self):
        # An aborting client must not leave a core file in a working folder.
        _, hard = resource.getrlimit(resource.RLIMIT_CORE)
        resource.setrlimit(resource.RLIMIT_CORE, (0, hard))
        for folder in (self.config_home, self.data_home, self.cache_home, self.logs,
                       self.root / "tmp", self.root / "xdg-config-dirs", self.root / "dbus-services"):
            folder.mkdir(parents=True, exist_ok=True)
        self.runtime_dir.mkdir(mode=0o700)
        os.chmod(self.runtime_dir, 0o700)
        self.env = {
            "PATH": STANDARD_PATH,
            "LANG": "C.UTF-8",
            "HOME": str(self.home),
            "USER": os.environ.get("USER", "root"),
            "TMPDIR": str(self.root / "tmp"),
            "XDG_CONFIG_HOME": str(self.config_home),
            "XDG_DATA_HOME": str(self.data_home),
            "XDG_CACHE_HOME": str(self.cache_home),
            "XDG_RUNTIME_DIR": str(self.runtime_dir),
            # The test's own folders first, so no handler or setting of the machine is found first.
            "XDG_CONFIG_DIRS": str(self.root / "xdg-config-dirs"),
            "XDG_DATA_DIRS": f"{self.data_home}:/usr/share",
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
            "GSETTINGS_BACKEND": "memory",
            "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
            "DBUS_SYSTEM_BUS_ADDRESS": f"unix:path={self.root}/no-system-bus",
            "XAUTHORITY": str(self.root / "xauthority"),
        }
        self.env.update({k: v for k, v in os.environ.items() if k in PASSED_THROUGH})
        _write_xauthority(self.root / "xauthority", secrets.token_bytes(16))
        self._start_xvfb()
        if self.want_bus:
            self._start_bus()
        else:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={self.root}/no-session-bus"
        if self.want_wm:
            self._start_openbox()

    def ensure_ready(self):
        """Makes sure that the display (and the bus, when the session has one) answers, and
        starts a new one in place of one that does not. Called before a client starts: a client
        without its display aborts at once, and one without its bus opens no second-launch
        service, each of which would read as a fault of the client."""
        if not self.display_answers():
            print(f"[e2e] display {self.display} does not answer; starting another",
                  file=sys.stderr, flush=True)
            self._stop(self._openbox)
            self._stop(self._xvfb)
            self._start_xvfb()
            if self.want_wm:
                self._start_openbox()
        if self.want_bus and not self.bus_answers():
            print("[e2e] the session bus does not answer; starting another",
                  file=sys.stderr, flush=True)
            self._stop(self._bus)
            self._start_bus()

    def display_answers(self):
        """Whether this session's own X server takes a connection: the cookie keeps out any
        server that checks access, the token any other."""
        return self._xvfb is not None and self._xvfb.running and self._carries_token()

    def _carries_token(self, env=None):
        try:
            result = self.run(["xprop", "-root", "-notype", _SESSION_TOKEN_PROPERTY],
                              check=False, env=env)
        except subprocess.TimeoutExpired:
            return False  # a server that takes connections but never answers
        return result.returncode == 0 and f'"{self.token}"' in result.stdout

    def bus_answers(self):
        if self._bus is None or not self._bus.running:
            return False
        return self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus.Peer.Ping", check=False).returncode == 0

    def _stop(self, proc):
        if proc is not None:
            proc.stop()
            if proc in self.processes:
                self.processes.remove(proc)

    def close(self):
        """Ends every process of the session, newest first, and removes its folder."""
        while self.processes:
            self.processes.pop().stop()
        if self.keep:
            print(f"[e2e] kept session folder {self.root}", flush=True)
        else:
            shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.close()

    # Processes

    def environment(self, overrides=None):
        """The session's environment with `overrides` applied; a value of None removes a name."""
        env = dict(self.env)
        for key, value in (overrides or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = str(value)
        return env

    def spawn(self, name, argv, env=None, cwd=None, pass_fds=(), process_class=ManagedProcess):
        """Starts a process in the session; it is ended at teardown. `env` holds overrides."""
        proc = process_class(name, argv, self.environment(env), self.logs, cwd=cwd or self.home,
                             pass_fds=pass_fds)
        self.processes.append(proc)
        return proc

    def run(self, argv, timeout=15, check=True, env=None, input=None):
        """Runs a short command in the session and returns its CompletedProcess (text)."""
        result = subprocess.run([str(a) for a in argv], env=self.environment(env), cwd=self.home,
                                input=input, capture_output=True, text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError(f"{' '.join(map(str, argv))} failed with {result.returncode}:\n"
                                 f"{result.stdout}{result.stderr}")
        return result

    def artifact_path(self, filename):
        """Where to put a screenshot or other evidence: $TORVALE_E2E_ARTIFACTS/<session> when
        that is set (kept after the run), else the session folder."""
        base = os.environ.get("TORVALE_E2E_ARTIFACTS")
        folder = Path(base) / self.name if base else self.root / "artifacts"
        folder.mkdir(parents=True, exist_ok=True)
        return folder / filename

    def launch_client(self, env=None, args=(), cwd=None, binary=None):
        """Starts the client; see harness.client.launch."""
        from .client import launch
        self.ensure_ready()
        return launch(self, env=env, args=args, cwd=cwd, binary=binary)

    # The private session bus

    def gdbus(self, *args, timeout=10, check=True):
        return self.run(["gdbus", *args], timeout=timeout, check=check)

    def bus_call(self, dest, path, method, *args, timeout=10, check=True):
        """`gdbus call` on the session bus; `method` is interface.Method, `args` GVariant texts."""
        return self.gdbus("call", "--session", "--dest", dest, "--object-path", path,
                          "--method", method, *args, timeout=timeout, check=check)

    def name_has_owner(self, name):
        out = self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.NameHasOwner", name).stdout
        return "true" in out

    def wait_for_bus_name(self, name, timeout=10):
        result = self.gdbus("wait", "--session", "--timeout", str(max(1, int(timeout))), name,
                            timeout=timeout + 5, check=False)
        if result.returncode != 0:
            raise WaitTimeout(f"bus name {name} did not appear: {result.stderr.strip()}")

    # Start-up of the session's servers

    def _read_line_from(self, proc, fd, timeout):
        """The first line a starting server writes to `fd`, or a failure naming the server."""
        data = b""
        try:
            while not data.endswith(b"\n"):
                ready, _, _ = select.select([fd], [], [], timeout)
                chunk = os.read(fd, 4096) if ready else b""
                if not chunk:
                    raise RuntimeError(f"{proc.name} did not start\n{proc.describe()}")
                data += chunk
        finally:
            os.close(fd)
        return data.decode().strip()

    def _start_xvfb(self):
        for number in random.sample(DISPLAY_NUMBERS, DISPLAY_ATTEMPTS):
            proc, answers = self._try_xvfb(number)
            if answers:
                self._xvfb = proc
                self.display = f":{number}"
                self.env["DISPLAY"] = self.display
                return
            self._stop(proc)
        raise RuntimeError(f"no X server of the session's own answered in {DISPLAY_ATTEMPTS} "
                           f"attempts; the last:\n{proc.describe()}")

    def _try_xvfb(self, number):
        """Starts an Xvfb on display `number`; gives it and whether it answers with the session's
        cookie and carries its token (not when another server holds that number)."""
        read_fd, write_fd = os.pipe()
        try:
            proc = self.spawn("xvfb", ["Xvfb", f":{number}", "-displayfd", str(write_fd),
                                       "-auth", self.root / "xauthority", "-screen", "0",
                                       self.screen, "-dpi", "96", "-nolisten", "tcp",
                                       "-noreset"],
                              pass_fds=(write_fd,))
        finally:
            os.close(write_fd)
        try:
            # The server writes its number once it listens; one that finds the number taken
            # ends without writing.
            if self._read_line_from(proc, read_fd, 20) != str(number):
                return proc, False
        except RuntimeError:
            return proc, False
        env = {"DISPLAY": f":{number}"}
        try:
            self.run(["xprop", "-root", "-f", _SESSION_TOKEN_PROPERTY, "8s", "-set",
                      _SESSION_TOKEN_PROPERTY, self.token], check=False, env=env)
        except subprocess.TimeoutExpired:
            return proc, False
        return proc, self._carries_token(env) and proc.running

    def _start_bus(self):
        (self.runtime_dir / "bus").unlink(missing_ok=True)  # left by a bus that ended
        config = self.root / "bus.conf"
        config.write_text(_BUS_CONFIG.format(socket=escape(str(self.runtime_dir / "bus")),
                                             services=escape(str(self.root / "dbus-services"))))
        read_fd, write_fd = os.pipe()
        try:
            proc = self.spawn("dbus-daemon", ["dbus-daemon", f"--config-file={config}", "--nofork",
                                              f"--print-address={write_fd}"],
                              pass_fds=(write_fd,))
        finally:
            os.close(write_fd)
        self.bus_address = self._read_line_from(proc, read_fd, 20)
        self._bus = proc
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address

    def _start_openbox(self):
        rc = self.root / "openbox-rc.xml"
        rc.write_text(_OPENBOX_RC)
        proc = self.spawn("openbox", ["openbox", "--config-file", rc, "--sm-disable"])
        self._openbox = proc

        def managing():
            if not proc.running:
                raise RuntimeError(f"openbox ended\n{proc.describe()}")
            return self.x.window_manager_running()

        wait_until(managing, 20, "openbox to manage the screen")


def _write_xauthority(path, cookie):
    """An authority file whose one entry fits every display number: the server, started with
    -auth, takes only clients that show this cookie."""
    def counted(data):
        return struct.pack(">H", len(data)) + data

    family_wild = 0xFFFF
    entry = (struct.pack(">H", family_wild) + counted(b"") + counted(b"")
             + counted(b"MIT-MAGIC-COOKIE-1") + counted(cookie))
    path.write_bytes(entry)
    path.chmod(0o600)
