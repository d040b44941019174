"""The base class of the end-to-end tests: one sealed session per test method."""

import signal
import sys
import unittest

from .desktop import FakeDefaultApp, FakeDesktopServices
from .image import colour_distance, hex_colour
from .session import Session
from .site import ClosedPort, FixtureSite

# How AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer begin a report.
SANITIZER_MARKERS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", ": runtime error: ")
CRASH_SIGNALS = {signal.SIGSEGV, signal.SIGABRT, signal.SIGBUS, signal.SIGFPE, signal.SIGILL}


class E2ETestCase(unittest.TestCase):
    """Each test method runs in a fresh Session; what a test starts through these helpers ends
    with it, whether the test passes or not. Set `window_manager` or `session_bus` to False in a
    subclass for a session without openbox or without any bus."""

    window_manager = True
    session_bus = True

    def setUp(self):
        super().setUp()
        self.session = Session(self.id(), wm=self.window_manager, bus=self.session_bus).start()
        self.addCleanup(self.session.close)
        # Runs before the session closes: a sanitizer's report in any program's output fails
        # the test, also when the program itself went on or was ended at teardown.
        self.addCleanup(self._check_sanitizer_reports)

    def _check_sanitizer_reports(self):
        # A program that a signal ended before teardown is a likely cause of whatever the test
        # then waited for in vain: its output goes with the failure.
        for proc in self.session.processes:
            if proc.returncode is not None and -proc.returncode in CRASH_SIGNALS:
                print(f"\n[e2e] ended by signal {-proc.returncode}: {proc.describe()}",
                      file=sys.stderr, flush=True)
        for log in sorted(self.session.logs.glob("*.stderr")):
            text = log.read_text(errors="replace")
            found = [marker for marker in SANITIZER_MARKERS if marker in text]
            if found:
                start = text.rfind("\n", 0, text.index(found[0])) + 1
                self.fail(f"{log.name} holds a sanitizer report:\n{text[start:start + 6000]}")

    def start_site(self, pages=None, **kwargs):
        site = FixtureSite(pages, **kwargs).start()
        self.addCleanup(site.close)
        return site

    def closed_port(self, host="127.0.0.1"):
        port = ClosedPort(host)
        self.addCleanup(port.close)
        return port

    def launch_client(self, **kwargs):
        return self.session.launch_client(**kwargs)

    def fake_default_app(self, **kwargs):
        return FakeDefaultApp(self.session, **kwargs)

    def fake_desktop_services(self, **kwargs):
        return FakeDesktopServices(self.session, **kwargs)

    def assertColourNear(self, actual, expected, tolerance=12, msg=None):
        if isinstance(expected, str):
            expected = hex_colour(expected)
        if colour_distance(actual, expected) > tolerance:
            self.fail(msg or f"colour {actual} is not near {expected} (tolerance {tolerance})")


def main():
    unittest.main(verbosity=2)
