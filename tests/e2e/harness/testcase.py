"""The base class of the end-to-end tests: one sealed session per test method."""

import unittest

from .desktop import FakeDefaultApp, FakeDesktopServices
from .image import colour_distance, hex_colour
from .session import Session
from .site import ClosedPort, FixtureSite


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
