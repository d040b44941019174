"""The clipboard, dialog, opener and file-system plug-ins, through their page APIs, from a page
on localhost in a real window."""

import json
import threading

import harness
from harness import E2ETestCase, wait_until

# Every page gets these: e2eReport, and settle(promise), which gives {ok, value} for an answer or
# a rejection alike.
PAGE_HEAD = harness.REPORT_SCRIPT + """
<script>
const bridge = window.__TORVALE_BRIDGE__;
function settle(promise) {
  return promise.then(value => ({ok: true, value: value === undefined ? null : value}),
                      error => ({ok: false, value: error}));
}
</script>
"""

NON_ASCII = "Grüße, naïve café — 日本語 ✓ 🙂"


def page(body):
    return PAGE_HEAD + body


class PluginTest(E2ETestCase):
    def open_page(self, body, pages=None):
        """Serves `body` at /page (and `pages` beside it) and starts the client on it through
        localhost, the host that the grants admit."""
        site = self.start_site({"/page": page(body), **(pages or {})})
        client = self.launch_client(env={"TORVALE_URL": site.url("/page", host="localhost")})
        return site, client

    def dialog_of(self, client, main):
        """The one visible top-level window of the client beside its main window."""
        def other():
            windows = [w for w in client.windows() if w != main]
            return windows[0] if len(windows) == 1 else None
        return wait_until(other, 20, "a dialog window of the client")


class Clipboard(PluginTest):
    def test_text_from_another_program_then_a_round_trip_that_xclip_sees(self):
        held = self.session.root / "held.txt"
        held.write_text("held by xclip")
        # xclip owns the clipboard (in the foreground, so it is ended with the session) until the
        # client takes it over by writing.
        xclip = self.session.spawn("xclip", ["xclip", "-quiet", "-selection", "clipboard",
                                             "-i", held])
        wait_until(lambda: self.session.run(["xclip", "-o", "-selection", "clipboard"],
                                            check=False).stdout == "held by xclip",
                   10, "xclip to own the clipboard")
        site, client = self.open_page("""<script>
        (async () => {
          const clip = bridge.clipboardManager;
          const before = await settle(clip.readText());
          const written = await settle(clip.writeText(%s));
          const after = await settle(clip.readText());
          e2eReport({before, written, after});
        })();
        </script>""" % json.dumps(NON_ASCII))
        client.main_window()
        report = site.wait_for_report(lambda r: "after" in r, timeout=30)
        self.assertEqual(report, {"before": {"ok": True, "value": "held by xclip"},
                                  "written": {"ok": True, "value": None},
                                  "after": {"ok": True, "value": NON_ASCII}})
        seen = self.session.run(["xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"])
        self.assertEqual(seen.stdout, NON_ASCII)
        xclip.wait(10)  # it lost the selection to the client

    def test_an_empty_clipboard_and_a_missing_text_are_refused(self):
        site, client = self.open_page("""<script>
        (async () => {
          const read = await settle(bridge.clipboardManager.readText());
          const write = await settle(bridge.core.invoke('plugin:clipboard-manager|write_text', {}));
          e2eReport({read, write});
        })();
        </script>""")
        report = site.wait_for_report(lambda r: "read" in r, timeout=30)
        self.assertEqual(report, {
            "read": {"ok": False, "value": "the clipboard holds no text"},
            "write": {"ok": False, "value": "invalid args `text` for command `write_text`: "
                                            "command write_text missing required key text"}})


class Dialogs(PluginTest):
    def test_alert_shows_a_native_dialog_and_does_not_hold_the_page(self):
        site, client = self.open_page("""<script>
        window.addEventListener('load', () => {
          const replaced = !String(window.alert).includes('[native code]');
          alert('Hello from the page');
          e2eReport({afterAlert: true, replaced});
        });
        </script>""")
        main = client.main_window()
        self.assertEqual(site.wait_for_report(lambda r: "afterAlert" in r, timeout=30),
                         {"afterAlert": True, "replaced": True})
        # The page went on while the dialog is open.
        dialog = self.dialog_of(client, main)
        self.assertEqual(dialog.info().title, "")
        dialog.key("Return")
        dialog.wait_gone()
        self.assertEqual(client.windows(), [main])

    def test_confirm_stays_the_engines_own_and_answers_a_boolean(self):
        # The engine draws its dialog inside the web view, not as a window of its own; the page
        # waits for /next between the two questions, so a key meant for one cannot answer the
        # other.
        go_on = threading.Event()
        self.addCleanup(go_on.set)

        def next_question(request):
            go_on.wait(30)
            return "go"

        site, client = self.open_page("""<script>
        window.addEventListener('load', async () => {
          const first = confirm('First?');
          e2eReport({first, type: typeof first});
          await fetch('/next');
          e2eReport({second: confirm('Second?')});
        });
        </script>""", pages={"/next": next_question})
        main = client.main_window()
        self.assertEqual(self.answer_in_view(main, site, "Escape", "first"),
                         {"first": False, "type": "boolean"})
        go_on.set()
        self.assertEqual(self.answer_in_view(main, site, "Return", "second"), {"second": True})
        self.assertEqual(client.windows(), [main])

    def answer_in_view(self, window, site, key, field):
        """Presses `key` in the window until the page reports `field`: the question may not be
        up yet when the first key arrives."""
        def answered():
            window.key(key)
            try:
                return site.wait_for_report(lambda r: field in r, timeout=1)
            except harness.WaitTimeout:
                return None
        return wait_until(answered, 20, f"the page's answer {field}")

    def test_ask_and_confirm_answer_through_native_message_dialogs(self):
        site, client = self.open_page("""<script>
        (async () => {
          const results = [];
          for (const [fn, options] of [['ask', {title: 'Ask'}], ['confirm', {title: 'Confirm'}],
                                       ['message', {title: 'Labels', okLabel: 'Fine'}]]) {
            e2eReport({showing: fn});
            results.push(await settle(bridge.dialog[fn]('Go on?', options)));
          }
          e2eReport({results});
        })();
        </script>""")
        main = client.main_window()
        # Yes through its mnemonic; OK/Cancel closed with Escape; the custom button with Return.
        for title, keys in (("Ask", "alt+y"), ("Confirm", "Escape"), ("Labels", "Return")):
            dialog = self.session.x.find_window("^" + title + "$", pid=client.pid, timeout=20)
            dialog.key(keys)
            dialog.wait_gone()
        report = site.wait_for_report(lambda r: "results" in r, timeout=20)
        self.assertEqual(report["results"], [{"ok": True, "value": True},
                                             {"ok": True, "value": False},
                                             {"ok": True, "value": True}])
        self.assertEqual(client.windows(), [main])

    def test_save_answers_the_path_typed_into_the_file_chooser_and_null_when_cancelled(self):
        target = self.session.home / "saved" / "typed name.txt"
        target.parent.mkdir()
        site, client = self.open_page("""<script>
        (async () => {
          const chosen = await settle(bridge.dialog.save({defaultName: 'report.txt'}));
          e2eReport({chosen});
          const cancelled = await settle(bridge.dialog.save({}));
          e2eReport({cancelled});
        })();
        </script>""")
        main = client.main_window()
        chooser = self.dialog_of(client, main)
        # The name field has the focus and holds the preset name; a whole path may be typed there.
        chooser.key("ctrl+a")
        chooser.type(str(target))
        chooser.key("Return")
        self.assertEqual(site.wait_for_report(lambda r: "chosen" in r, timeout=20),
                         {"chosen": {"ok": True, "value": str(target)}})
        self.assertFalse(target.exists(), "the dialog only chooses; writing is the caller's")
        chooser.wait_gone()
        second = self.dialog_of(client, main)
        second.key("Escape")
        self.assertEqual(site.wait_for_report(lambda r: "cancelled" in r, timeout=20),
                         {"cancelled": {"ok": True, "value": None}})


class Opener(PluginTest):
    def test_open_url_within_the_scope_reaches_the_default_application(self):
        opener = self.fake_default_app()
        site, client = self.open_page("""<script>
        (async () => {
          const api = bridge.opener;
          const results = [];
          for (const [url, program] of [['https://example.invalid/a?b=1#c'],
                                        ['mailto:someone@example.invalid'],
                                        ['file:///etc/passwd'],
                                        ['https://example.invalid/x', 'firefox'],
                                        ['javascript:alert(1)'],
                                        [' https://example.invalid/lead']]) {
            results.push(await settle(api.openUrl(url, program)));
          }
          e2eReport({results});
        })();
        </script>""")
        report = site.wait_for_report(lambda r: "results" in r, timeout=30)
        self.assertEqual(report["results"], [
            {"ok": True, "value": None},
            {"ok": True, "value": None},
            {"ok": False, "value": "Not allowed to open url file:///etc/passwd"},
            {"ok": False, "value": "Not allowed to open url https://example.invalid/x with firefox"},
            {"ok": False, "value": "Not allowed to open url javascript:alert(1)"},
            {"ok": False, "value": "Not allowed to open url  https://example.invalid/lead"},
        ])
        opener.wait_for_uri("mailto:someone@example.invalid")
        self.assertEqual(opener.uris(), ["https://example.invalid/a?b=1#c",
                                         "mailto:someone@example.invalid"])

    def test_links_for_a_new_window_go_to_the_default_application(self):
        opener = self.fake_default_app()
        # Each link is one block of a grid, 320 by 400 pixels. The page's own listener runs after
        # the plug-in's: it reports whether the click was taken, then cancels it, so that no link
        # here navigates.
        site, client = self.open_page("""
        <style>body { margin: 0 } .cell { position: fixed; width: 320px; height: 400px;
          display: block; background: #3b82f6 }</style>
        <a id="big" class="cell" style="left: 0; top: 0"
           href="https://example.invalid/ctrl-clicked">big</a>
        <a id="blank" class="cell" style="left: 320px; top: 0" target="_blank"
           href="https://example.invalid/blank">blank</a>
        <a id="tel" class="cell" style="left: 640px; top: 0" href="tel:+123">tel</a>
        <a id="ftp" class="cell" style="left: 960px; top: 0" target="_blank"
           href="ftp://example.invalid/f">ftp</a>
        <a id="plain" class="cell" style="left: 0; top: 400px"
           href="https://example.invalid/plain">plain</a>
        <a id="handled" class="cell" style="left: 320px; top: 400px" target="_blank"
           href="https://example.invalid/handled">handled</a>
        <svg class="cell" style="left: 640px; top: 400px"><a id="svg"
          href="https://example.invalid/svg"><rect width="320" height="400"/></a></svg>
        <script>
        const taken = [];
        window.addEventListener('click', event => {
          const link = event.target.closest('a');
          if (!event.isTrusted) taken.push([link.id, event.defaultPrevented]);
          else e2eReport({trusted: link.id, taken: event.defaultPrevented});
          event.preventDefault();
        });
        document.getElementById('handled').addEventListener('click', e => e.preventDefault());
        window.addEventListener('load', () => {
          const click = (id, init) => document.getElementById(id).dispatchEvent(
            new MouseEvent('click', Object.assign({bubbles: true, cancelable: true}, init)));
          click('blank', {});
          click('tel', {shiftKey: true});
          click('big', {ctrlKey: true});
          click('handled', {});
          e2eReport({taken, ready: true});
        });
        </script>""")
        report = site.wait_for_report(lambda r: r.get("ready"), timeout=30)
        # A click that a script made is never taken; the handled link the page cancelled itself.
        self.assertEqual(report["taken"], [["blank", False], ["tel", False], ["big", False],
                                           ["handled", True]])

        # The person's clicks, with the keys held: which the plug-in takes.
        window = client.main_window()
        window.activate()
        cases = [("blank", (480, 200), (), True), ("tel", (800, 200), ("shift",), True),
                 ("ftp", (1120, 200), (), False), ("plain", (160, 600), (), False),
                 ("handled", (480, 600), (), True), ("svg", (800, 600), ("ctrl",), False),
                 ("big", (160, 200), ("ctrl",), True)]
        for count, (link, (x, y), keys, taken) in enumerate(cases):
            with self.subTest(link=link, keys=keys):
                for key in keys:
                    self.session.x.xdotool("keydown", key)
                window.click(x, y)
                for key in keys:
                    self.session.x.xdotool("keyup", key)
                clicked = site.wait_for_report(lambda r: "trusted" in r, since=count + 1)
                self.assertEqual(clicked, {"trusted": link, "taken": taken})
        opener.wait_for_uri("https://example.invalid/ctrl-clicked")
        self.assertEqual(opener.uris(), ["https://example.invalid/blank", "tel:+123",
                                         "https://example.invalid/ctrl-clicked"])
        self.assertEqual(client.windows(), [window])


REVEAL_PAGE = """<script>
(async () => {
  const shown = await settle(bridge.opener.revealItemInDir(%s));
  e2eReport({shown});
})();
</script>"""


class Reveal(PluginTest):
    def make_file(self):
        path = self.session.home / "Downloads" / "a b.txt"
        path.parent.mkdir()
        path.write_text("x")
        return path

    def test_the_file_manager_shows_the_items(self):
        path = self.make_file()
        services = self.fake_desktop_services(file_manager=True, portal=True)
        site, client = self.open_page(REVEAL_PAGE % json.dumps(str(path)))
        self.assertEqual(site.wait_for_report(lambda r: "shown" in r, timeout=30),
                         {"shown": {"ok": True, "value": None}})
        calls = services.calls()
        self.assertEqual([(c["method"], c["uris"]) for c in calls],
                         [("ShowItems", [path.as_uri()])])
        self.assertIn("%20", calls[0]["uris"][0])

    def test_without_a_file_manager_the_portal_opens_the_folder(self):
        path = self.make_file()
        services = self.fake_desktop_services(file_manager=False, portal=True)
        site, client = self.open_page(REVEAL_PAGE % json.dumps(str(path)))
        self.assertEqual(site.wait_for_report(lambda r: "shown" in r, timeout=30),
                         {"shown": {"ok": True, "value": None}})
        self.assertEqual([(c["interface"], c["method"], c["path"]) for c in services.calls()],
                         [("org.freedesktop.portal.OpenURI", "OpenDirectory", str(path))])

    def test_without_either_the_page_gets_the_error_text(self):
        path = self.make_file()
        site, client = self.open_page(REVEAL_PAGE % json.dumps(str(path)) + """<script>
        (async () => {
          const missing = await settle(bridge.opener.revealItemInDir('/no/such/file'));
          const typed = await settle(bridge.core.invoke('plugin:opener|reveal_item_in_dir',
                                                        {paths: '/tmp'}));
          e2eReport({missing, typed});
        })();
        </script>""")
        shown = site.wait_for_report(lambda r: "shown" in r, timeout=30)["shown"]
        self.assertFalse(shown["ok"])
        self.assertTrue(shown["value"].startswith("cannot show the items: the file manager "
                                                  "answered \""), shown)
        self.assertIn("org.freedesktop.FileManager1", shown["value"])
        self.assertIn("org.freedesktop.portal.Desktop", shown["value"])
        report = site.wait_for_report(lambda r: "missing" in r, timeout=30)
        self.assertFalse(report["missing"]["ok"])
        self.assertIn("No such file or directory (os error 2)", report["missing"]["value"])
        self.assertEqual(report["typed"], {
            "ok": False, "value": "invalid args `paths` for command `reveal_item_in_dir`: "
                                  "invalid type: string \"/tmp\", expected a sequence"})


class FileSystem(PluginTest):
    def test_every_file_command_is_refused_and_nothing_is_touched(self):
        target = self.session.home / "probe"
        site, client = self.open_page("""<script>
        (async () => {
          const fs = bridge.fs;
          const target = %s;
          const calls = {
            exists: fs.exists('/etc/passwd'),
            mkdir: fs.mkdir(target, {recursive: true}),
            readDir: fs.readDir('/'),
            readFile: fs.readFile(new URL('file:///etc/passwd')),
            readTextFile: fs.readTextFile('/etc/passwd'),
            readTextFileLines: fs.readTextFileLines('/etc/passwd'),
            writeFile: fs.writeFile(target, new Uint8Array([1, 2])),
            writeTextFile: fs.writeTextFile(target, 'x'),
            open: fs.open(target, {write: true, create: true}),
            scope: bridge.core.invoke('plugin:fs|scope-app-index', {path: '/'}),
            noPath: bridge.core.invoke('plugin:fs|read_dir', {}),
          };
          const results = {};
          for (const [name, promise] of Object.entries(calls)) results[name] = await settle(promise);
          e2eReport({results});
        })();
        </script>""" % json.dumps(str(target)))
        results = site.wait_for_report(lambda r: "results" in r, timeout=30)["results"]

        def refused(path):
            return {"ok": False, "value": "path outside the allowed scope: " + path}

        self.assertEqual(results, {
            "exists": refused("/etc/passwd"),
            "mkdir": refused(str(target)),
            "readDir": refused("/"),
            "readFile": refused("file:///etc/passwd"),
            "readTextFile": refused("/etc/passwd"),
            "readTextFileLines": refused("/etc/passwd"),
            "writeFile": refused(str(target)),
            "writeTextFile": refused(str(target)),
            "open": refused(str(target)),
            "scope": {"ok": False, "value": "Command scope-app-index not found"},
            "noPath": {"ok": False, "value": "invalid args `path` for command `read_dir`: "
                                             "command read_dir missing required key path"},
        })
        self.assertFalse(target.exists())


if __name__ == "__main__":
    harness.main()
