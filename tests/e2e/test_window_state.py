"""Window geometry kept across runs in the state file: written at exit, restored at the next
start, and ignored whole when it is malformed."""

import json
import re

import harness
from harness import E2ETestCase

KEYS = ["width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated",
        "fullscreen"]
SCREEN = (1920, 1080)


def record(width, height, x, y, **flags):
    values = {"width": width, "height": height, "x": x, "y": y, "prev_x": 0, "prev_y": 0,
              "maximized": False, "visible": True, "decorated": True, "fullscreen": False}
    values.update(flags)
    return values


class WindowState(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.state_file = self.session.config_home / "com.kelmora.torvale" / ".window-state.json"

    def write_state(self, table):
        self.state_file.parent.mkdir(parents=True, exist_ok=True)
        self.state_file.write_text(json.dumps(table, indent=2))

    def read_state(self):
        """The file's text and its table, each record as a list of (key, value) in file order."""
        text = self.state_file.read_text()
        return text, json.loads(text, object_pairs_hook=list)

    def start(self):
        client = self.launch_client(env={"TORVALE_URL": self.closed_port().url()})
        window = client.main_window()
        window.wait_for(lambda i: i.wm_state == "normal", what="the managed state")
        return client, window

    def close(self, client, window):
        window.close()
        self.assertEqual(client.wait_exit(timeout=30), 0, client.describe())

    def outer_position(self, window, info):
        """The frame's top-left corner: the client area less the window manager's borders."""
        out = self.session.run(["xprop", "-id", window.hex, "_NET_FRAME_EXTENTS"]).stdout
        left, _, top, _ = (int(v) for v in re.findall(r"\d+", out.split("=", 1)[1]))
        return info.x - left, info.y - top

    def test_a_first_start_writes_the_main_windows_record_at_exit(self):
        self.assertFalse(self.state_file.exists())
        client, window = self.start()
        info = window.wait_for(lambda i: i.size == (1280, 800), what="the first size")
        outer = self.outer_position(window, info)
        self.close(client, window)

        text, table = self.read_state()
        self.assertEqual([label for label, _ in table], ["main"])
        main = table[0][1]
        self.assertEqual([key for key, _ in main], KEYS)
        values = dict(main)
        del values["prev_x"], values["prev_y"]  # wherever the window manager first put it
        expected = record(1280, 800, *outer)
        del expected["prev_x"], expected["prev_y"]
        self.assertEqual(values, expected)
        self.assertTrue(text.startswith('{\n  "main": {\n    "width": 1280,\n    "height": 800,\n'),
                        text)
        self.assertTrue(text.endswith("\n  }\n}"), text)

    def test_a_saved_size_and_position_are_restored(self):
        self.write_state({"main": record(1000, 700, 300, 200)})
        client, window = self.start()
        info = window.wait_for(lambda i: i.size == (1000, 700), what="the saved size")
        self.assertEqual(self.outer_position(window, info), (300, 200))
        self.close(client, window)
        _, table = self.read_state()
        self.assertEqual(dict(table[0][1])["width"], 1000)

    def test_a_maximized_window_comes_back_maximized_over_its_earlier_place(self):
        self.write_state({"main": record(1000, 700, 0, 0, prev_x=300, prev_y=200, maximized=True)})
        client, window = self.start()
        window.wait_for(lambda i: i.maximized, what="maximized")
        window.unmaximize()
        info = window.wait_for(lambda i: not i.maximized and i.size == (1000, 700),
                               what="the saved size once unmaximized")
        self.assertEqual(self.outer_position(window, info), (300, 200))

    def test_a_rectangle_off_every_monitor_restores_the_size_but_not_the_position(self):
        self.write_state({"main": record(1000, 700, 5000, 5000)})
        client, window = self.start()
        info = window.wait_for(lambda i: i.size == (1000, 700), what="the saved size")
        x, y = self.outer_position(window, info)
        self.assertTrue(0 <= x < SCREEN[0] and 0 <= y < SCREEN[1], (x, y))

    def test_a_maximized_window_saved_on_a_bigger_monitor_comes_back_maximized(self):
        self.write_state({"main": record(3000, 1800, 0, 0, prev_x=200, prev_y=100,
                                         maximized=True)})
        client, window = self.start()
        info = window.wait_for(lambda i: i.maximized, what="maximized")
        self.assertLessEqual(info.width, SCREEN[0])
        self.assertLessEqual(info.height, SCREEN[1])
        self.close(client, window)

        _, table = self.read_state()
        main = dict(table[0][1])
        self.assertIs(main["maximized"], True, main)
        self.assertIs(main["fullscreen"], False, main)

    def test_a_record_missing_a_key_is_ignored_and_rewritten_at_exit(self):
        broken = record(1000, 700, 300, 200)
        del broken["fullscreen"]
        self.write_state({"main": broken, "other": record(640, 480, 10, 10)})
        client, window = self.start()
        window.wait_for(lambda i: i.size == (1280, 800), what="the setup step's size")
        self.close(client, window)

        _, table = self.read_state()
        self.assertEqual([label for label, _ in table], ["main"])
        main = table[0][1]
        self.assertEqual([key for key, _ in main], KEYS)
        self.assertEqual((dict(main)["width"], dict(main)["height"]), (1280, 800))

    def test_geometry_beyond_the_window_system_is_not_applied_nor_written_back(self):
        self.write_state({"main": record(4294967295, 4294967295, 0, 0, maximized=True,
                                         fullscreen=True)})
        client, window = self.start()
        window.wait_for(lambda i: i.size == (1280, 800), what="the setup step's size")
        self.close(client, window)

        _, table = self.read_state()
        main = dict(table[0][1])
        self.assertEqual((main["width"], main["height"], main["maximized"], main["fullscreen"]),
                         (1280, 800, False, False))


PAGE_COMMANDS = harness.REPORT_SCRIPT + """<script>
(async () => {
  const bridge = window.__TORVALE_BRIDGE__;
  const api = bridge && bridge.windowState;
  if (!api) { e2eReport({missing: true}); return; }
  const settle = (promise) => promise.then((value) => ({ok: value}), (error) => ({error}));
  e2eReport({
    flags: api.StateFlags,
    filename: await settle(api.filename()),
    tooManyBits: await settle(api.saveWindowState(64)),
    notANumber: await settle(api.saveWindowState("all")),
    noWindow: await settle(api.restoreState("nowhere")),
    restore: await settle(api.restoreState("main", api.StateFlags.SIZE)),
    save: await settle(api.saveWindowState(api.StateFlags.SIZE | api.StateFlags.POSITION)),
  });
})();
</script>"""


class PageCommands(E2ETestCase):
    def test_the_page_api_saves_restores_and_names_the_file(self):
        site = self.start_site({"/": PAGE_COMMANDS})
        client = self.launch_client(env={"TORVALE_URL": site.url("/", host="localhost")})
        client.main_window()
        report = site.wait_for_report(timeout=30)
        self.assertEqual(report, {
            "flags": {"SIZE": 1, "POSITION": 2, "MAXIMIZED": 4, "VISIBLE": 8, "DECORATIONS": 16,
                      "FULLSCREEN": 32, "ALL": 63},
            "filename": {"ok": ".window-state.json"},
            "tooManyBits": {"error": "Invalid state flags bits: 64"},
            "notANumber": {"error": "invalid args `flags` for command `save_window_state`: "
                                    "invalid type: string \"all\", expected u32"},
            "noWindow": {"error": "Couldn't find window with label: nowhere"},
            "restore": {"ok": None},
            "save": {"ok": None},
        })
        # Saved while the client still runs.
        state_file = self.session.config_home / "com.kelmora.torvale" / ".window-state.json"
        table = json.loads(state_file.read_text())
        self.assertEqual(list(table), ["main"])
        self.assertEqual((table["main"]["width"], table["main"]["height"]), (1280, 800))
        self.assertTrue(client.running)


if __name__ == "__main__":
    harness.main()
