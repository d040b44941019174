"""A close request is never lost: closing the window at any moment after the site's page has
loaded ends the client with exit code 0 and its window state written, also on a busy machine,
with and without a window manager, and while the connect thread waits for a name server that
never answers.

The client runs with tools/x_event_trace.c preloaded. A close request that a thread other than
the main one reads off the X connection, or that waits in Xlib's queue while the main loop sleeps
in poll(), is lost only when nothing else wakes the loop in time; the trace shows such a request
also in the runs that something rescues, and says where a lost one went."""

import json
import os
import random
import socket
import subprocess
import time

import harness
from harness import E2ETestCase, tool_path

# A still page: once it has loaded, nothing wakes the client's main loop but the close request.
STILL_PAGE = harness.REPORT_SCRIPT + """<title>Still</title>
<p>Nothing moves here.</p>
<script>addEventListener('load', () => e2eReport({loaded: true}));</script>
"""

# Seconds between the page's load (or the window's map) and the close request, one start each.
DELAYS = (0, 0.5, 1.5, 2.5, 4.0)


class CloseAfterLoad:
    def setUp(self):
        super().setUp()
        self.starts = 0
        self.state_file = self.session.config_home / "com.kelmora.torvale" / ".window-state.json"

    def burn_cpus(self):
        """Keeps some of the machine's cores busy until the returned processes are stopped."""
        count = max(2, (os.cpu_count() or 2) // 4)
        return [self.session.spawn(f"burner-{n}", ["/bin/sh", "-c", "while :; do :; done"])
                for n in range(count)]

    def launch_traced(self, env, args=(), binary=None):
        self.starts += 1
        trace = self.session.logs / f"x-trace-{self.starts}"
        env = {**env, "LD_PRELOAD": harness.preload_list(tool_path("libx_event_trace.so")),
               "TORVALE_E2E_X_TRACE": trace}
        client = self.launch_client(env=env, args=args, binary=binary)
        client.trace_path = trace.with_name(f"{trace.name}.{client.pid}")
        return client

    def close_each_time(self, start, what):
        """For each delay: `start()` a client and wait until it is ready, wait the delay, close
        the window once and check that the client ended as it should."""
        burners = self.burn_cpus()
        try:
            for delay in DELAYS:
                with self.subTest(delay=delay):
                    self.state_file.unlink(missing_ok=True)
                    client = start()
                    window = client.main_window()
                    time.sleep(delay)  # the moment of the request is what this test varies
                    window.close()
                    self.check_close(client, f"{delay} s after {what}")
        finally:
            for burner in burners:
                burner.stop()

    def check_close(self, client, what):
        try:
            code = client.wait_exit(timeout=20)
        except harness.WaitTimeout:
            code = None
        trace = client.trace_path.read_text() if client.trace_path.exists() else ""
        context = f"close request {what}\n--- X event trace ---\n{trace}\n{client.describe()}"
        self.assertEqual(code, 0, context)
        self.assertIn("main", json.loads(self.state_file.read_text()), context)
        lines = [line.split(" ", 2) for line in trace.splitlines()]
        self.assertTrue(lines and all(len(line) == 3 for line in lines), context)
        self.assertIn("delete-event", [line[2] for line in lines], context)
        for _, thread, event in lines:
            if event.startswith("client-message"):
                self.assertEqual(thread, "main", f"read off the main thread\n{context}")
            self.assertFalse(event.startswith("stall"), context)

    def test_every_close_request_ends_the_client(self):
        site = self.start_site({"/": STILL_PAGE})

        def start():
            seen = len(site.reports())
            client = self.launch_traced({"TORVALE_URL": site.url("/")})
            site.wait_for_report(lambda r: r.get("loaded"), timeout=60, since=seen)
            return client

        self.close_each_time(start, "the load")


class WithoutWindowManager(CloseAfterLoad, E2ETestCase):
    window_manager = False


class WithWindowManager(CloseAfterLoad, E2ETestCase):
    window_manager = True


class WhileTheSiteNameResolves(CloseAfterLoad, E2ETestCase):
    """No TORVALE_URL: the connect thread resolves the built-in site's name, and the client's own
    mount namespace points it at a name server that takes the queries and answers none, so it is
    still waiting when the close request comes. Needs the rights to bind port 53 and to make a mount namespace."""

    window_manager = False

    def setUp(self):
        super().setUp()
        address = self.take_name_server_port()
        resolv_conf = self.session.root / "resolv.conf"
        # glibc's longest wait per query: the connect thread stays in it for the whole test.
        resolv_conf.write_text(f"nameserver {address}\noptions timeout:30 attempts:5\n")
        self.namespace = ["-m", "--", "sh", "-c", 'mount --bind "$0" /etc/resolv.conf && exec "$@"',
                          str(resolv_conf)]
        probe = subprocess.run(["unshare", *self.namespace, "cat", "/etc/resolv.conf"],
                               capture_output=True, text=True)
        if probe.returncode != 0 or probe.stdout != resolv_conf.read_text():
            self.skipTest(f"no private mount namespace: {probe.stderr.strip()}")

    def take_name_server_port(self):
        """Binds port 53 of a loopback address that no other test holds, and never answers."""
        error = None
        for _ in range(8):
            address = "127.{}.{}.{}".format(*random.sample(range(2, 250), 3))
            name_server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                name_server.bind((address, 53))
            except OSError as failure:
                name_server.close()
                error = failure
                continue
            self.addCleanup(name_server.close)
            return address
        self.skipTest(f"cannot take a name server's port: {error}")

    def test_every_close_request_ends_the_client(self):
        def start():
            # The splash page reports no load: the window's map is the moment to count from.
            return self.launch_traced({"TORVALE_URL": None}, binary="unshare",
                                      args=[*self.namespace, harness.binary_path()])

        self.close_each_time(start, "the map, the site's name unresolved")


if __name__ == "__main__":
    harness.main()
