"""The application's script in every page of the window: the address tracker, the clipboard
bridge, the download bridge for files the page makes itself, and the page globals."""

import harness
from harness import E2ETestCase

from app_helpers import PAGE_HELPERS, SaveDialog, Steps, park_pointer, wait_for_last_url

TRACKED_PAGE = PAGE_HELPERS + """<script>
whenInstalled().then(async () => {
  await step('installed');
  history.pushState({}, '', '/track/pushed?x=1');
  await step('pushed');
  history.replaceState({}, '', '/track/replaced');
  await step('replaced');
  location.hash = 'frag';
  await step('hash');
  history.back();
});
</script>"""

# The web engine's own clipboard is taken away before the page script runs, so the bridge has to
# stand in for it. The page's session count is a text, which the page script replaces.
BRIDGED_CLIPBOARD_PAGE = """<script>
delete Navigator.prototype.clipboard;
window.__TORVALE_SESSION_COUNT__ = '2';
</script>""" + PAGE_HELPERS + """<script>
whenInstalled().then(async () => {
  const clipboard = navigator.clipboard;
  e2eReport({first: {
    desktop: window.__TORVALE_DESKTOP__,
    count: window.__TORVALE_SESSION_COUNT__,
    plainObject: Object.getPrototypeOf(clipboard) === Object.prototype,
    empty: await settle(clipboard.readText()),
    five: await settle(clipboard.writeText(5)),
  }});
  await step('outside');
  e2eReport({second: {
    outside: await settle(clipboard.readText()),
    undefined: await settle(clipboard.writeText(undefined)),
    readBack: await settle(clipboard.readText()),
  }});
  location.href = '/native';
});
</script>"""

NATIVE_CLIPBOARD_PAGE = "<script>window.__TORVALE_SESSION_COUNT__ = 7;</script>" + PAGE_HELPERS
NATIVE_CLIPBOARD_PAGE += """<script>
whenInstalled().then(() => e2eReport({native: {
  count: window.__TORVALE_SESSION_COUNT__,
  unchanged: navigator.clipboard.readText === Clipboard.prototype.readText &&
             navigator.clipboard.writeText === Clipboard.prototype.writeText,
}}));
</script>"""

CONTENTS = bytes(range(256)) * 2

# Two links to a file the page made, each filling half of the window, with a text inside that
# takes the click. The page's own handlers on the links must never see a click.
DOWNLOAD_PAGE = PAGE_HELPERS + """<style>
html, body { margin: 0; height: 100%; }
a { position: fixed; top: 0; bottom: 0; width: 50%; display: block; background: #204080; }
#named { left: 0; } #unnamed { right: 0; background: #802040; }
span { display: block; height: 100%; }
</style>
<a id="named" download="data.bin"><span>named</span></a>
<a id="unnamed" download=""><span>unnamed</span></a>
<script>
const url = URL.createObjectURL(new Blob([new Uint8Array(CONTENTS)]));
for (const link of document.querySelectorAll('a')) {
  link.href = url;
  link.addEventListener('click', () => e2eReport({pageSawClick: link.id}));
}
const consoleError = console.error;
console.error = (...args) => {
  e2eReport({consoleError: args.map(String)});
  consoleError.apply(console, args);
};
whenInstalled().then(() => e2eReport({installed: true}));
</script>""".replace("CONTENTS", str(list(CONTENTS)))

LEFT, RIGHT = (320, 400), (960, 400)


class PageScript(E2ETestCase):
    def start(self, pages, path):
        steps = Steps()
        self.addCleanup(steps.release_all)
        site = self.start_site({**pages, "/step": steps.serve})
        client = self.launch_client(env={"TORVALE_URL": site.url(path, host="localhost")})
        return site, steps, client

    def test_the_tracker_reports_every_address_change_within_the_page(self):
        site, steps, client = self.start({"/track": TRACKED_PAGE}, "/track")
        url = lambda path: site.url(path, host="localhost")  # noqa: E731
        for address, done in [("/track", "installed"), ("/track/pushed?x=1", "pushed"),
                              ("/track/replaced", "replaced"), ("/track/replaced#frag", "hash"),
                              ("/track/replaced", None)]:
            with self.subTest(address=address):
                wait_for_last_url(self.session, url(address))
            if done:
                steps.release(done)
        self.assertEqual([r.path for r in site.requests() if r.path != "/step"], ["/track"])

    def test_the_clipboard_bridge_stands_in_only_where_the_engine_has_none(self):
        site, steps, client = self.start(
            {"/bridged": BRIDGED_CLIPBOARD_PAGE, "/native": NATIVE_CLIPBOARD_PAGE}, "/bridged")
        first = site.wait_for_report(lambda r: "first" in r, timeout=30)["first"]
        self.assertEqual(first, {"desktop": True, "count": 0, "plainObject": True,
                                 "empty": {"error": "the clipboard holds no text"},
                                 "five": {"ok": None}})
        self.assertEqual(self.clipboard(), "5")

        # Another program owns the clipboard now.
        source = self.session.root / "outside.txt"
        source.write_text("from outside")
        xclip = self.session.spawn("xclip",
                                   ["xclip", "-selection", "clipboard", "-quiet", "-i", source])
        harness.wait_until(lambda: self.clipboard() == "from outside", 10,
                           "xclip to own the clipboard")
        steps.release("outside")
        second = site.wait_for_report(lambda r: "second" in r)["second"]
        self.assertEqual(second, {"outside": {"ok": "from outside"}, "undefined": {"ok": None},
                                  "readBack": {"ok": ""}})
        self.assertEqual(xclip.wait(10), 0)  # it lost the clipboard to the page's write

        native = site.wait_for_report(lambda r: "native" in r)["native"]
        self.assertEqual(native, {"count": 7, "unchanged": True})

    def clipboard(self):
        return self.session.run(["xclip", "-selection", "clipboard", "-o"], check=False).stdout

    def test_a_file_the_page_made_is_saved_through_the_save_dialog(self):
        site, steps, client = self.start({"/download": DOWNLOAD_PAGE}, "/download")
        site.wait_for_report(lambda r: r.get("installed"), timeout=30)
        window = client.main_window()
        out = self.session.home / "out"
        out.mkdir()

        window.click(*LEFT)
        SaveDialog.wait(client, {window}).save_in(out)
        harness.wait_until(lambda: (out / "data.bin").exists() and
                           (out / "data.bin").read_bytes() == CONTENTS, 10, "data.bin saved")

        # An empty name presets "download".
        park_pointer(self.session)
        window.click(*RIGHT)
        SaveDialog.wait(client, {window}).save_in(out)
        harness.wait_until(lambda: (out / "download").exists() and
                           (out / "download").read_bytes() == CONTENTS, 10, "download saved")

        park_pointer(self.session)
        window.click(*LEFT)
        SaveDialog.wait(client, {window}).cancel()
        failure = site.wait_for_report(lambda r: "consoleError" in r)["consoleError"]
        self.assertEqual(failure, ["Torvale download failed", "Save cancelled"])
        self.assertEqual(sorted(p.name for p in out.iterdir()), ["data.bin", "download"])
        self.assertEqual([r for r in site.reports() if "pageSawClick" in r], [])
        # The engine's own download never started either.
        self.assertFalse((self.session.home / "Downloads").exists())


if __name__ == "__main__":
    harness.main()
