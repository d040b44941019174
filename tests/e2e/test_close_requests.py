"""A close request is never lost: closing the window at any moment after the site's page has
loaded ends the client with exit code 0 and its window state written, also on a busy machine,
with and without a window manager."""

import json
import os
import time

import harness
from harness import E2ETestCase

# A still page: once it has loaded, nothing wakes the client's main loop but the close request.
STILL_PAGE = harness.REPORT_SCRIPT + """<title>Still</title>
<p>Nothing moves here.</p>
<script>addEventListener('load', () => e2eReport({loaded: true}));</script>
"""

# Seconds between the page's load and the close request, one client start each.
DELAYS = (0, 0.5, 1.5, 2.5, 4.0)


class CloseAfterLoad:
    def burn_cpus(self):
        """Keeps some of the machine's cores busy until the returned processes are stopped."""
        count = max(2, (os.cpu_count() or 2) // 4)
        return [self.session.spawn(f"burner-{n}", ["/bin/sh", "-c", "while :; do :; done"])
                for n in range(count)]

    def close_once(self, site, delay):
        state_file = self.session.config_home / "com.kelmora.torvale" / ".window-state.json"
        state_file.unlink(missing_ok=True)
        seen = len(site.reports())
        client = self.launch_client(env={"TORVALE_URL": site.url("/")})
        site.wait_for_report(lambda r: r.get("loaded"), timeout=60, since=seen)
        window = client.main_window()
        time.sleep(delay)  # the moment of the request is what this test varies

        window.close()
        self.assertEqual(client.wait_exit(timeout=20), 0,
                         f"close request {delay} s after the load\n{client.describe()}")
        self.assertIn("main", json.loads(state_file.read_text()), f"delay {delay} s")

    def test_every_close_request_ends_the_client(self):
        site = self.start_site({"/": STILL_PAGE})
        burners = self.burn_cpus()
        try:
            for delay in DELAYS:
                with self.subTest(delay=delay):
                    self.close_once(site, delay)
        finally:
            for burner in burners:
                burner.stop()


class WithoutWindowManager(CloseAfterLoad, E2ETestCase):
    window_manager = False


class WithWindowManager(CloseAfterLoad, E2ETestCase):
    window_manager = True


if __name__ == "__main__":
    harness.main()
