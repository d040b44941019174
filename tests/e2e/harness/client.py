"""Starting the client under test in a session and watching it."""

import os
import signal
import subprocess

from .proc import ManagedProcess

MAIN_TITLE = r"^Torvale$"


def binary_path():
    path = os.environ.get("TORVALE_BINARY")
    if not path or not os.path.isfile(path):
        raise RuntimeError(f"TORVALE_BINARY does not name the client binary: {path!r}")
    return path


class ClientProcess(ManagedProcess):
    """The running client. `session` is set by launch."""

    session = None

    @property
    def aborted(self):
        return self.returncode == -signal.SIGABRT

    def main_window(self, timeout=30):
        """Waits for this process's visible window titled "Torvale"."""
        return self.session.x.find_window(MAIN_TITLE, pid=self.pid, timeout=timeout)

    def windows(self):
        """This process's visible top-level windows (the main window, dialogs)."""
        return self.session.x.visible_clients(pid=self.pid)

    def wait_exit(self, timeout=30):
        return self.wait(timeout)


def preload_list(*libraries):
    """The LD_PRELOAD value that loads `libraries` into the client. A client built with
    AddressSanitizer needs the sanitizer's runtime ahead of any preloaded library."""
    linked = subprocess.run(["ldd", binary_path()], capture_output=True, text=True).stdout
    runtimes = [line.split("=>")[1].split()[0] for line in linked.splitlines()
                if "libasan" in line and "=>" in line]
    return ":".join([*runtimes, *(str(library) for library in libraries)])


def launch(session, env=None, args=(), cwd=None, binary=None):
    """Starts the client with the session's environment plus `env` (None removes a name).

    `env` must say what TORVALE_URL is, even if only None to leave it unset: the built-in start
    address is a real host on the internet, which a test must never reach by accident."""
    env = dict(env or {})
    if "TORVALE_URL" not in env:
        raise ValueError("pass TORVALE_URL in env (None to leave it unset)")
    proc = session.spawn("torvale", [binary or binary_path(), *args], env=env, cwd=cwd,
                         process_class=ClientProcess)
    proc.session = session
    return proc
