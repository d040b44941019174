"""The harness itself, driven with a plain GTK window in place of the client."""

import socket
import urllib.request

import harness
from harness import E2ETestCase, tool_path


class HarnessSelfTest(E2ETestCase):
    def test_window_found_photographed_and_closed_by_the_window_manager_protocol(self):
        watcher = self.session.x.watch_windows()
        window_process = self.session.spawn(
            "standin", [tool_path("standin_window"), "Stand-in", "640", "400", "3b82f6"])
        window = self.session.x.find_window(r"^Stand-in$", pid=window_process.pid, timeout=15)
        self.assertEqual([w.id for w in watcher.wait_for_windows(pid=window_process.pid)],
                         [window.id])
        info = window.wait_for(lambda i: i.wm_state == "normal", what="the managed state")
        self.assertEqual((info.title, info.size), ("Stand-in", (640, 400)))
        self.assertEqual(info.pid, window_process.pid)
        self.assertEqual(len(self.session.x.visible_clients(pid=window_process.pid)), 1)

        window.maximize()
        # The window manager marks the state before the new size reaches the window.
        window.wait_for(lambda i: i.maximized and i.width > 640, what="maximized and wider")

        shot = self.session.x.screenshot(self.session.artifact_path("screen.png"))
        self.assertEqual((shot.width, shot.height), (1920, 1080))
        info = window.info()
        self.assertColourNear(shot.pixel(info.x + info.width // 2, info.y + info.height // 2),
                              "#3b82f6", tolerance=2)

        window.close()
        self.assertEqual(window_process.wait(10), 0)
        self.assertIn("delete-event", window_process.stdout_text())

    def test_fixture_site_records_requests_and_reports(self):
        site = self.start_site({"/": "<p>hello</p>"})
        for host in site.hosts:
            with urllib.request.urlopen(site.url("/?q=1", host=host), timeout=5) as page:
                self.assertEqual(page.read(), b"<p>hello</p>")
        self.assertEqual([(r.path, r.query, r.listener) for r in site.requests()],
                         [("/", "q=1", host) for host in site.hosts])
        # A beacon's body is text, not typed as JSON.
        beacon = urllib.request.Request(site.url("/report"), data=b'{"seen": 42}',
                                        headers={"Content-Type": "text/plain;charset=UTF-8"})
        urllib.request.urlopen(beacon, timeout=5).close()
        self.assertEqual(site.wait_for_report(timeout=5), {"seen": 42})
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", self.closed_port().port), timeout=5)

    def test_default_application_and_file_manager_stand_ins(self):
        opener = self.fake_default_app()
        self.session.run(["gio", "open", "https://example.invalid/x"])
        self.assertEqual(opener.wait_for_uri(timeout=10), "https://example.invalid/x")

        services = self.fake_desktop_services(file_manager=True, portal=True)
        self.session.bus_call("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                              "org.freedesktop.FileManager1.ShowItems",
                              "['file:///tmp/a%20b.txt']", "'startup-1'")
        call = services.wait_for_call(lambda c: c["method"] == "ShowItems", timeout=5)
        self.assertEqual((call["uris"], call["startup_id"]), (["file:///tmp/a%20b.txt"], "startup-1"))
        self.assertTrue(self.session.name_has_owner("org.freedesktop.portal.Desktop"))


class SessionWithoutBus(E2ETestCase):
    window_manager = False
    session_bus = False

    def test_windows_are_seen_without_a_window_manager_and_no_bus_is_reachable(self):
        watcher = self.session.x.watch_windows()
        window_process = self.session.spawn(
            "standin", [tool_path("standin_window"), "Bare", "320", "200", "0b1220"])
        window = self.session.x.find_window(r"^Bare$", timeout=15)
        self.assertEqual((window.info().size, window.info().pid), ((320, 200), window_process.pid))
        self.assertEqual([w.id for w in watcher.wait_for_windows()], [window.id])
        window.close()
        self.assertEqual(window_process.wait(10), 0)

        result = self.session.gdbus("call", "--session", "--dest", "org.freedesktop.DBus",
                                    "--object-path", "/org/freedesktop/DBus",
                                    "--method", "org.freedesktop.DBus.GetId", check=False)
        self.assertNotEqual(result.returncode, 0)
        self.assertFalse(self.session.x.window_manager_running())


if __name__ == "__main__":
    harness.main()
