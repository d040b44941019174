"""Stand-ins for the desktop around the client: the default application that GIO launches for
an address, and the file manager and portal services on the session bus."""

import json

from .tools import tool_path
from .waiting import wait_until

DEFAULT_HANDLER_TYPES = ("x-scheme-handler/https", "x-scheme-handler/http",
                         "x-scheme-handler/mailto", "x-scheme-handler/tel")


class FakeDefaultApp:
    """A desktop entry registered as the default application for `mime_types` in the session's
    own XDG folders. Its program appends each argument it gets as one line to a file."""

    desktop_id = "torvale-e2e-opener.desktop"

    def __init__(self, session, mime_types=DEFAULT_HANDLER_TYPES):
        self.session = session
        self.log = session.root / "opened.txt"
        self.log.touch()
        script = session.root / "bin" / "fake-open"
        script.parent.mkdir(exist_ok=True)
        script.write_text(f"#!/bin/sh\nfor arg in \"$@\"; do printf '%s\\n' \"$arg\" >> '{self.log}'; done\n")
        script.chmod(0o755)
        applications = session.data_home / "applications"
        applications.mkdir(parents=True, exist_ok=True)
        (applications / self.desktop_id).write_text(
            "[Desktop Entry]\nType=Application\nName=Torvale test opener\n"
            f"Exec={script} %u\nNoDisplay=true\nMimeType={';'.join(mime_types)};\n")
        defaults = "".join(f"{t}={self.desktop_id}\n" for t in mime_types)
        added = "".join(f"{t}={self.desktop_id};\n" for t in mime_types)
        (session.config_home / "mimeapps.list").write_text(
            f"[Default Applications]\n{defaults}\n[Added Associations]\n{added}")

    def uris(self):
        """Every argument the application was launched with, oldest first."""
        return self.log.read_text().splitlines()

    def wait_for_uri(self, predicate=lambda uri: True, timeout=15, since=0):
        """The first launched argument from index `since` on that `predicate` accepts (a text
        is taken as the exact argument expected)."""
        if isinstance(predicate, str):
            expected = predicate
            predicate = lambda uri: uri == expected  # noqa: E731
        return wait_until(lambda: next((u for u in self.uris()[since:] if predicate(u)), None),
                          timeout, lambda: f"the default application to be launched (so far {self.uris()})")


class FakeDesktopServices:
    """org.freedesktop.FileManager1 and/or the desktop portal's OpenURI on the session's bus.
    Each call is kept as a dict: interface, method, sender, and uris and startup_id (file
    manager) or uri / path (the folder or file behind the passed descriptor), parent_window and
    options (portal)."""

    def __init__(self, session, file_manager=True, portal=False):
        if session.bus_address is None:
            raise RuntimeError("the session has no bus")
        self.session = session
        self.log = session.root / "desktop-services.jsonl"
        self.log.touch()
        argv = [tool_path("fake_desktop_services"), "--log", self.log]
        argv += ["--file-manager"] if file_manager else []
        argv += ["--portal"] if portal else []
        self.process = session.spawn("fake-desktop-services", argv)

        def ready():
            if not self.process.running:
                raise RuntimeError(f"fake desktop services ended\n{self.process.describe()}")
            return "ready" in self.process.stdout_text()

        wait_until(ready, 15, "the fake desktop services to own their names")

    def calls(self):
        return [json.loads(line) for line in self.log.read_text().splitlines() if line]

    def wait_for_call(self, predicate=lambda call: True, timeout=15, since=0):
        return wait_until(lambda: next((c for c in self.calls()[since:] if predicate(c)), None),
                          timeout, lambda: f"a call to the fake desktop services (so far {self.calls()})")

    def stop(self):
        self.process.stop()
