"""The shell's core groups seen from a page on localhost: app, event, path, window, webview,
image and menu, checked against what the X server shows."""

import json
import queue
import re
import struct
import zlib

import harness
from harness import E2ETestCase, Response, wait_until

# The page runs the snippets the test hands it through /step, one at a time, each as the body of
# an async function of B (the bridge) and report, and reports what it returned or threw.
DRIVER_PAGE = harness.REPORT_SCRIPT + """
<style>html, body { margin: 0; height: 100%; background: #ffffff; }</style>
<p id="status">driver</p>
<script>
const Step = (async () => {}).constructor;
async function drive() {
  for (;;) {
    let step;
    try {
      const response = await fetch('/step', {cache: 'no-store'});
      if (response.status !== 200) continue;
      step = await response.json();
    } catch (error) {
      await new Promise(r => setTimeout(r, 100));
      continue;
    }
    let outcome;
    try {
      const value = await new Step('B', 'report', step.code)(window.__TORVALE_BRIDGE__, e2eReport);
      outcome = {step: step.id, ok: true, value: value === undefined ? null : value};
    } catch (error) {
      outcome = {step: step.id, ok: false, error: error instanceof Error ? error.message : error};
    }
    e2eReport(outcome);
  }
}
drive();
</script>
"""

# Red, green, blue over white, half-transparent black, transparent.
PIXELS_3X2 = [[(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255)],
              [(255, 255, 255, 255), (0, 0, 0, 128), (0, 0, 0, 0)]]


def png_bytes(rows):
    """An 8-bit RGBA PNG of the rows of pixels."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in rows)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


class PageDriver:
    """Hands snippets to the driver page and returns what they gave back."""

    def __init__(self, site):
        self.site = site
        self.steps = queue.Queue()
        self.count = 0
        site.pages["/step"] = self._next_step

    def _next_step(self, request):
        try:
            step_id, code = self.steps.get(timeout=10)
        except queue.Empty:
            return Response(status=204, content_type="text/plain")
        return Response(json.dumps({"id": step_id, "code": code}).encode(), "application/json")

    def outcome(self, code, timeout=20):
        self.count += 1
        step_id = self.count
        self.steps.put((step_id, code))
        return self.site.wait_for_report(lambda r: r.get("step") == step_id, timeout=timeout)

    def run(self, code, timeout=20):
        outcome = self.outcome(code, timeout)
        if not outcome["ok"]:
            raise AssertionError(f"the page's step failed: {outcome['error']!r}\n{code}")
        return outcome["value"]

    def error(self, code, timeout=20):
        outcome = self.outcome(code, timeout)
        if outcome["ok"]:
            raise AssertionError(f"the page's step did not fail but gave {outcome['value']!r}")
        return outcome["error"]


class CoreGroups(E2ETestCase):
    def start(self):
        self.site = self.start_site({"/": DRIVER_PAGE})
        self.page = PageDriver(self.site)
        self.client = self.launch_client(env={"TORVALE_URL": self.site.url("/", host="localhost")})
        self.window = self.client.main_window(timeout=30)
        # The first answered step shows that the page is the fixture's and has its grants.
        self.assertEqual(self.page.run("return location.origin", timeout=30),
                         self.site.origin("localhost"))
        return self.window

    def test_app_path_and_webview_answer_and_bad_arguments_get_clear_errors(self):
        self.start()
        self.assertEqual(self.page.run("""
            return [await B.app.version(), await B.app.name(), await B.app.identifier(),
                    await B.app.shellVersion(), await B.app.bundleType(),
                    await B.app.supportsMultipleWindows()];"""),
            ["1.0.6", "Torvale", "com.kelmora.torvale", "1.0.0", None, True])

        home, data = str(self.session.home), str(self.session.data_home)
        self.assertEqual(self.page.run("""
            return [await B.path.resolveDirectory('app-data'),
                    await B.path.resolveDirectory('app-config'),
                    await B.path.resolveDirectory('home'),
                    await B.path.join('a', '', 'b/../c'), await B.path.normalize('/x/./y/..'),
                    await B.path.basename('/a/b.tar.gz', '.gz'), await B.path.extname('b.txt'),
                    await B.path.dirname('/a/b/'), await B.path.isAbsolute('a'),
                    await B.path.resolve('/r', 's', '..', 't')];"""),
            [data + "/com.kelmora.torvale", str(self.session.config_home) + "/com.kelmora.torvale",
             home, "a/c", "/x", "b.tar", ".txt", "/a", False, "/r/t"])

        webviews = self.page.run("""
            const all = await B.webview.getAll();
            const own = B.webview.current();
            return {all: all.map(w => [w.label, w.windowLabel]), position: await own.position(),
                    size: await own.size(), zoom: await own.setZoom(1.25),
                    devtools: await own.toggleDevtools(),
                    inner: await B.window.current().innerSize()};""")
        self.assertEqual(webviews["all"], [["main", "main"]])
        self.assertEqual(webviews["position"], {"x": 0, "y": 0})
        self.assertEqual(webviews["size"], webviews["inner"])
        self.assertEqual((webviews["zoom"], webviews["devtools"]), (None, None))

        errors = self.page.run("""
            const calls = [
              ['plugin:path|join', {paths: 'a/b'}],
              ['plugin:path|normalize', {}],
              ['plugin:path|resolve_directory', {directory: 'nowhere'}],
              ['plugin:window|title', {label: 'nope'}],
              ['plugin:window|set_title', {value: 5}],
              ['plugin:webview|set_webview_zoom', {value: 0}],
              ['plugin:image|size', {rid: 77}],
              ['plugin:resources|close', {rid: -1}],
              ['plugin:event|emit', {event: 'no spaces'}],
            ];
            const out = [];
            for (const [command, args] of calls) {
              try { out.push(['resolved', await B.core.invoke(command, args)]); }
              catch (error) { out.push(error); }
            }
            return out;""")
        self.assertEqual(errors, [
            'invalid args `paths` for command `join`: invalid type: string "a/b", expected a sequence',
            "invalid args `path` for command `normalize`: command normalize missing required key path",
            "invalid args `directory` for command `resolve_directory`: unknown folder name `nowhere`",
            "window `nope` not found",
            "invalid args `value` for command `set_title`: invalid type: integer `5`, expected a string",
            "invalid args `value` for command `set_webview_zoom`: the zoom factor must be greater than 0",
            "resource id 77 is invalid",
            "invalid args `rid` for command `close`: invalid value: integer `-1`, expected u32",
            "invalid args `event` for command `emit`: Event name must include only alphanumeric "
            "characters, `-`, `/`, `:` and `_`.",
        ])
        self.assertTrue(self.client.running)

    def test_events_reach_every_listener_in_order_until_unlisten(self):
        self.start()
        self.page.run("""
            const seen = [];
            const offA = await B.event.listen('ping', e => seen.push(['a', e.payload]));
            const offB = await B.event.listen('ping', e => seen.push(['b', e.payload]));
            await B.event.listen('done', e => report({events: seen.slice(), done: e.payload}));
            await B.event.emit('ping', {n: 1});
            await offB();
            await B.event.emit('ping', {n: 2});
            await B.event.emitTo('nobody', 'ping', {n: 3});
            await B.event.emitTo('main', 'ping', {n: 4});
            await B.event.emit('done', 'end');""")
        # Deliveries keep their order, so once "done" has arrived every ping before it has too.
        report = self.site.wait_for_report(lambda r: "done" in r)
        self.assertEqual(report["events"], [["a", {"n": 1}], ["b", {"n": 1}], ["a", {"n": 2}],
                                            ["a", {"n": 4}]])

    def test_window_getters_agree_with_the_x_server(self):
        window = self.start()
        window.activate()
        info = window.wait_for(lambda i: i.wm_state == "normal", what="the managed state")
        self.session.x.xdotool("mousemove", "--sync", "311", "207")
        got = self.page.run("""
            const w = B.window.current();
            const names = ['innerPosition', 'innerSize', 'outerPosition', 'outerSize',
                           'scaleFactor', 'title', 'theme', 'cursorPosition', 'currentMonitor',
                           'primaryMonitor', 'isMaximized', 'isMinimized', 'isFullscreen',
                           'isVisible', 'isFocused', 'isDecorated', 'isResizable', 'isClosable',
                           'isEnabled', 'isAlwaysOnTop', 'activityName', 'sceneIdentifier'];
            const out = {};
            for (const name of names) out[name] = await w[name]();
            out.monitors = await B.window.availableMonitors();
            out.inside = await B.window.monitorFromPoint(100, 100);
            out.outside = await B.window.monitorFromPoint(5000, 100);
            out.windows = (await B.window.getAll()).map(h => h.label);
            return out;""")
        self.assertEqual(got["innerPosition"], {"x": info.x, "y": info.y})
        self.assertEqual(got["innerSize"], {"width": info.width, "height": info.height})
        left, right, top, bottom = self.frame_extents(window)
        self.assertGreater(top, 0, "openbox draws a title bar")
        self.assertEqual(got["outerPosition"], {"x": info.x - left, "y": info.y - top})
        self.assertEqual(got["outerSize"], {"width": info.width + left + right,
                                            "height": info.height + top + bottom})
        self.assertEqual(got["cursorPosition"], self.pointer())
        self.assertEqual(got["cursorPosition"], {"x": 311, "y": 207})
        screen = {"position": {"x": 0, "y": 0}, "size": {"width": 1920, "height": 1080}}
        monitor = got["currentMonitor"]
        self.assertEqual((monitor["position"], monitor["size"], monitor["scaleFactor"]),
                         (screen["position"], screen["size"], 1))
        self.assertEqual(got["monitors"], [monitor])
        self.assertEqual(got["inside"], monitor)
        self.assertIsNone(got["outside"])
        work = monitor["workArea"]
        self.assertTrue(work["size"]["width"] <= 1920 and work["size"]["height"] <= 1080)
        self.assertEqual({k: got[k] for k in ("scaleFactor", "title", "theme", "windows")},
                         {"scaleFactor": 1, "title": "Torvale", "theme": "light",
                          "windows": ["main"]})
        self.assertEqual(
            [got[k] for k in ("isMaximized", "isMinimized", "isFullscreen", "isVisible",
                              "isFocused", "isDecorated", "isResizable", "isClosable", "isEnabled",
                              "isAlwaysOnTop", "activityName", "sceneIdentifier")],
            [False, False, False, True, True, True, True, True, True, False, None, None])

    def test_title_maximize_and_minimize_change_the_real_window(self):
        window = self.start()
        window.wait_for(lambda i: i.wm_state == "normal", what="the managed state")
        self.page.run("await B.window.current().setTitle('Core groups at work')")
        window.wait_for(lambda i: i.title == "Core groups at work", what="the new title")

        self.page.run("await B.window.current().maximize()")
        info = window.wait_for(lambda i: i.maximized, what="the maximized state")
        self.assertTrue(self.page_sees("isMaximized", True))
        # The new size reaches GTK in its own configure event, which may come after the state.
        expected = {"width": info.width, "height": info.height}
        wait_until(lambda: self.page.run("return await B.window.current().innerSize()") == expected,
                   10, "the page to see the maximized size")

        self.page.run("await B.window.current().toggleMaximize()")
        window.wait_for(lambda i: not i.maximized, what="the maximized state to end")
        self.assertTrue(self.page_sees("isMaximized", False))

        self.page.run("await B.window.current().minimize()")
        window.wait_for(lambda i: i.minimized, what="the minimized state")
        self.assertTrue(self.page_sees("isMinimized", True))

    def test_close_goes_through_the_applications_close_handler(self):
        window = self.start()
        # With terminal sessions open the application asks first, and the window stays.
        self.page.run("window.__TORVALE_SESSION_COUNT__ = 2; await B.window.current().close();")
        dialog = self.session.x.find_window(r"^Quit Torvale$", timeout=15)
        self.assertTrue(window.info().viewable)
        dialog.close()
        dialog.wait_gone()
        self.assertTrue(self.client.running)

        self.page.run("window.__TORVALE_SESSION_COUNT__ = 0; await B.window.current().close();")
        self.assertEqual(self.client.wait_exit(timeout=15), 0)

    def test_images_from_bytes_and_pixels(self):
        self.start()
        png = list(png_bytes(PIXELS_3X2))
        got = self.page.run(f"""
            const image = await B.image.fromBytes(new Uint8Array({json.dumps(png)}).buffer);
            const made = await B.image.new([1, 2, 3, 4], 1, 1);
            const out = {{size: await image.size(), rgba: Array.from(await image.rgba()),
                          made: [await made.size(), Array.from(await made.rgba())],
                          rids: [image.rid, made.rid]}};
            await image.close();
            try {{ await image.size(); }} catch (error) {{ out.closed = error; }}
            try {{ await B.image.new([1, 2, 3], 1, 1); }} catch (error) {{ out.short = error; }}
            try {{ await B.image.fromBytes([1, 2, 3]); }} catch (error) {{ out.garbage = error; }}
            return out;""")
        self.assertEqual(got["size"], {"width": 3, "height": 2})
        self.assertEqual(got["rgba"], [c for row in PIXELS_3X2 for pixel in row for c in pixel])
        self.assertEqual(got["made"], [{"width": 1, "height": 1}, [1, 2, 3, 4]])
        self.assertEqual(got["closed"], f"resource id {got['rids'][0]} is invalid")
        self.assertEqual(got["short"], "a 1 x 1 image needs 4 bytes of RGBA data, not 3")
        self.assertTrue(got["garbage"].startswith("failed to decode the image: "), got["garbage"])

    def test_a_window_menu_shows_and_clicks_on_its_items_reach_the_page(self):
        window = self.start()
        window.activate()
        info = window.wait_for(lambda i: i.wm_state == "normal", what="the managed state")
        made = self.page.run("""
            const clicked = async e => report({clicked: e.id, checked: await window.toggle.isChecked()});
            const hello = await B.menu.item({id: 'hello', text: 'Say hello', action: clicked,
                                             accelerator: 'CmdOrCtrl+Shift+H'});
            window.toggle = await B.menu.check({id: 'toggle', text: 'Toggle', action: clicked});
            const actions = await B.menu.submenu({id: 'actions', text: 'Actions',
                                                  items: [hello, window.toggle]});
            const menu = await B.menu.new({items: [actions]});
            await menu.setAsWindowMenu();
            return {items: (await actions.items()).map(i => [i.id, i.kind]),
                    found: (await menu.get('toggle')).rid === window.toggle.rid};""")
        self.assertEqual(made, {"items": [["hello", "item"], ["toggle", "check"]], "found": True})
        # The bar takes the top of the window, and the web view moves down below it.
        bar = self.page_value_until("(await B.webview.current().position()).y", lambda y: y > 0)
        shot = window.wait_for_image(self.session.artifact_path("window-menu.png"),
                                     lambda image: self.text_rows(image, 0, 0, 100, bar),
                                     what="the menu bar's label")
        self.assertEqual(shot.pixel(info.width // 2, bar + 40), (255, 255, 255))

        # A real click opens "Actions"; its first row of text is "Say hello", the second "Toggle".
        for index, expected in ((0, {"clicked": "hello", "checked": False}),
                                (1, {"clicked": "toggle", "checked": True})):
            seen = len(self.site.reports())
            window.click(25, bar // 2)
            rows = self.open_menu_rows(info.x + 10, info.y + bar, "actions-open.png")
            self.click_screen(info.x + 60, rows[index])
            self.assertEqual(self.site.wait_for_report(lambda r: "clicked" in r, since=seen),
                             expected)

        # The item's accelerator is bound in the window.
        seen = len(self.site.reports())
        window.key("ctrl+shift+h")
        self.assertEqual(self.site.wait_for_report(lambda r: "clicked" in r, since=seen),
                         {"clicked": "hello", "checked": True})

    def test_a_popup_menu_at_a_point_and_the_menu_model(self):
        window = self.start()
        window.activate()
        info = window.wait_for(lambda i: i.wm_state == "normal", what="the managed state")
        got = self.page.run("""
            const clicked = e => report({clicked: e.id});
            const first = await B.menu.item({id: 'first', text: 'First', action: clicked});
            const second = await B.menu.item({text: 'Second', enabled: false});
            const gone = await B.menu.predefined('separator');
            const menu = await B.menu.new({id: 'context', items: [gone, second]});
            await menu.prepend([first]);
            const removed = await menu.removeAt(1);
            const out = {removed: [removed.kind, removed.rid === gone.rid],
                         ids: (await menu.items()).map(i => i.id),
                         texts: [await first.text(), await second.text()],
                         enabled: [await first.isEnabled(), await second.isEnabled()]};
            await first.setText('First of all');
            out.renamed = await first.text();
            const errors = [];
            for (const step of [() => menu.get('nope'), () => menu.text(),
                                () => first.isChecked(), () => menu.append([menu]),
                                () => first.setAccelerator('Ctrl+Nope'), () => menu.removeAt(9),
                                () => B.core.invoke('plugin:menu|text', {rid: 9999}),
                                () => B.core.invoke('plugin:menu|popup', {rid: menu.rid, window: 'nope'}),
                                () => B.core.invoke('plugin:menu|set_as_help_menu_for_nsapp', {rid: menu.rid})]) {
              try { errors.push(['resolved', await step()]); } catch (error) { errors.push(error); }
            }
            out.errors = errors;
            const standard = await B.menu.createDefault();
            out.standard = [];
            for (const sub of await standard.items()) {
              out.standard.push([await sub.text(), (await sub.items()).map(i => i.kind)]);
            }
            await menu.popup({x: 200, y: 150});
            return out;""")
        self.assertEqual(got["removed"], ["predefined", True])
        self.assertTrue(got["ids"][0] == "first" and got["ids"][1].startswith("menu-item-"), got)
        self.assertEqual((got["texts"], got["enabled"], got["renamed"]),
                         (["First", "Second"], [True, False], "First of all"))
        self.assertEqual(got["errors"], [
            "no item with id `nope` in `context`",
            "`context` is a menu, which has no text",
            "`first` is not a check item",
            "a menu cannot be an item of another menu",
            "invalid args `accelerator` for command `set_accelerator`: invalid accelerator "
            "`Ctrl+Nope`",
            "position 9 is out of range for a menu of 2 items",
            "resource id 9999 is invalid",
            "window `nope` not found",
            "this platform has no macOS application menu",
        ])
        self.assertEqual([text for text, _ in got["standard"]], ["File", "Edit", "View", "Window"])
        self.assertTrue(all(set(kinds) == {"predefined"} for _, kinds in got["standard"]))

        # The pop-up opens at the point asked for, in the window's client area; the disabled
        # second item is greyed out.
        rows = self.open_menu_rows(info.x + 200, info.y + 150, "popup-open.png", count=1)
        self.assertEqual(len(rows), 1)
        self.click_screen(info.x + 240, rows[0])
        self.assertEqual(self.site.wait_for_report(lambda r: "clicked" in r), {"clicked": "first"})

        # A predefined item does its own work.
        self.page.run("""
            const grow = await B.menu.new({items: [await B.menu.predefined('maximize')]});
            await grow.popup({x: 300, y: 100});""")
        rows = self.open_menu_rows(info.x + 300, info.y + 100, "predefined-open.png", count=1)
        self.click_screen(info.x + 340, rows[0])
        window.wait_for(lambda i: i.maximized, what="the maximized state")

    # What the X server says

    def frame_extents(self, window):
        out = self.session.run(["xprop", "-id", window.hex, "_NET_FRAME_EXTENTS"]).stdout
        return [int(v) for v in re.findall(r"\d+", out.split("=", 1)[1])]

    def pointer(self):
        out = self.session.x.xdotool("getmouselocation", "--shell").stdout
        fields = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return {"x": int(fields["X"]), "y": int(fields["Y"])}

    def page_value_until(self, expression, predicate, timeout=10):
        """The page's value of the expression, once the predicate holds for it."""
        def check():
            value = self.page.run(f"return {expression};")
            return value if predicate(value) else None
        return wait_until(check, timeout, expression)

    @staticmethod
    def text_rows(image, left, top, width, height):
        """The middle heights of the bands of rows in a rectangle that hold dark text."""
        rows = [y for y in range(top, min(top + height, image.height))
                if any(max(image.pixel(x, y)) < 100 for x in range(left, min(left + width, image.width)))]
        bands, start = [], None
        for y in rows:
            if start is None:
                start = previous = y
            elif y != previous + 1:
                bands.append((start + previous) // 2)
                start = y
            previous = y
        if start is not None:
            bands.append((start + previous) // 2)
        return bands

    def open_menu_rows(self, left, top, name, count=2):
        """The screen heights of the dark text rows of a menu that has opened below (left, top),
        once there are `count` of them (a disabled item's grey text does not count)."""
        def rows():
            shot = self.session.x.screenshot(self.session.artifact_path(name))
            found = self.text_rows(shot, left + 20, top + 2, 120, 120)
            return found if len(found) >= count else None
        return wait_until(rows, 10, "the menu to open")

    def click_screen(self, x, y):
        self.session.x.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")

    def page_sees(self, getter, expected):
        """GDK learns a state change from the window manager a little after the X server shows
        it; the page asks until it sees it."""
        return self.page.run(f"""
            for (let i = 0; i < 100; i++) {{
              if (await B.window.current().{getter}() === {json.dumps(expected)}) return true;
              await new Promise(r => setTimeout(r, 50));
            }}
            return false;""")


if __name__ == "__main__":
    harness.main()
