"""Processes started for a test, each ended by its own id at teardown."""

import os
import signal
import subprocess
from pathlib import Path

from .waiting import WaitTimeout, scaled


class ManagedProcess:
    """One process with its standard output and error captured in files.

    The process leads a process group of its own, so that what it starts in turn (the web
    engine's helper processes, programs launched on its behalf) is ended with it by that group's
    id at teardown."""

    def __init__(self, name, argv, env, log_dir, cwd=None, pass_fds=()):
        self.name = name
        self.argv = [str(a) for a in argv]
        log_dir = Path(log_dir)
        log_dir.mkdir(parents=True, exist_ok=True)
        self.stdout_path = _unique(log_dir / f"{name}.stdout")
        self.stderr_path = _unique(log_dir / f"{name}.stderr")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.popen = subprocess.Popen(
                self.argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                pass_fds=pass_fds, start_new_session=True)
        self.pid = self.popen.pid

    @property
    def returncode(self):
        return self.popen.poll()

    @property
    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout):
        """Waits for the process to end and returns its exit code (negative: killed by a signal)."""
        limit = scaled(timeout)
        try:
            return self.popen.wait(limit)
        except subprocess.TimeoutExpired:
            raise WaitTimeout(f"{self.name} (pid {self.pid}) still running after {limit:.3g} s"
                              f"\n{self.describe()}") from None

    def stdout_text(self):
        return self.stdout_path.read_text(errors="replace")

    def stderr_text(self):
        return self.stderr_path.read_text(errors="replace")

    def describe(self, tail=4000):
        """The command, its state and the end of its output, for failure messages."""
        state = "running" if self.running else f"exit code {self.returncode}"
        return (f"{self.name}: {' '.join(self.argv)} ({state})\n"
                f"--- stdout ---\n{self.stdout_text()[-tail:]}\n"
                f"--- stderr ---\n{self.stderr_text()[-tail:]}")

    def stop(self, grace=3.0):
        """Ends the process (terminate, wait, kill) and then whatever is left in its group."""
        if self.popen.poll() is None:
            self.popen.terminate()
            try:
                self.popen.wait(grace)
            except subprocess.TimeoutExpired:
                self.popen.kill()
                self.popen.wait()
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        return self.popen.returncode


def _unique(path):
    """A log name not yet used, so a second process of the same name keeps its own logs."""
    n = 1
    candidate = path
    while candidate.exists():
        n += 1
        candidate = path.with_name(f"{path.stem}-{n}{path.suffix}")
    return candidate
