"""A second launch hands over to the running instance on the session bus and ends; without a bus
every launch runs on its own."""

import time
import xml.etree.ElementTree as ElementTree

import harness
from harness import E2ETestCase, wait_until

BUS_NAME = "com.kelmora.torvale.SingleInstance"
OBJECT_PATH = "/com/kelmora/torvale/SingleInstance"


class SecondLaunch(E2ETestCase):
    def test_a_second_launch_brings_the_minimized_window_back_and_ends_without_a_window(self):
        env = {"TORVALE_URL": self.closed_port().url()}
        first = self.launch_client(env=env)
        window = first.main_window()
        window.wait_for(lambda i: i.wm_state == "normal", what="the managed state")
        self.session.wait_for_bus_name(BUS_NAME)

        # What the first instance serves under its name.
        xml = self.session.gdbus("introspect", "--session", "--xml", "--dest", BUS_NAME,
                                 "--object-path", OBJECT_PATH).stdout
        interface = ElementTree.fromstring(xml).find("interface[@name='org.SingleInstance.DBus']")
        self.assertIsNotNone(interface, xml)
        self.assertEqual([m.get("name") for m in interface.findall("method")], ["ExecuteCallback"])
        self.assertEqual([(a.get("name"), a.get("type"), a.get("direction"))
                          for a in interface.find("method").findall("arg")],
                         [("argv", "as", "in"), ("cwd", "s", "in")])

        window.minimize()
        window.wait_for(lambda i: i.minimized, what="minimized")
        self.assertNotEqual(self.session.x.active_window(), window)

        watcher = self.session.x.watch_windows()
        started = time.monotonic()
        second = self.launch_client(env=env, args=["--from-a-test"])
        self.assertEqual(second.wait_exit(timeout=20), 0, second.describe())
        print(f"[e2e] the second launch ended after {time.monotonic() - started:.2f} s", flush=True)

        self.assertEqual(watcher.windows(pid=second.pid), [])
        window.wait_for(lambda i: not i.minimized and i.viewable, what="unminimized")
        wait_until(lambda: self.session.x.active_window() == window, 10,
                   "the main window to have the focus")
        self.assertTrue(first.running)
        self.assertEqual(first.windows(), [window])
        # Only the instance that ran writes the state file, and only when it ends.
        state_file = self.session.config_home / "com.kelmora.torvale" / ".window-state.json"
        self.assertFalse(state_file.exists())


class WithoutSessionBus(E2ETestCase):
    session_bus = False

    def test_every_launch_runs_its_own_instance(self):
        env = {"TORVALE_URL": self.closed_port().url()}
        first = self.launch_client(env=env)
        first_window = first.main_window()
        second = self.launch_client(env=env)
        second_window = second.main_window()
        self.assertNotEqual(first_window, second_window)
        self.assertTrue(first.running and second.running)


if __name__ == "__main__":
    harness.main()
