"""What a page can do only at the person's request, and only once per click or key press: hand an
address to the desktop, and open the print dialog. Clicks that a script makes hand nothing over;
one real click hands over one address however many requests its handler makes; a print request
that no click started shows nothing and holds neither the page nor the window."""

import time

import harness
from harness import E2ETestCase
from harness.waiting import scaled

BLANK_CLICKED = "https://elsewhere.invalid/blank-clicked"
FROM_THE_FRAME = [f"https://example.org/{i}" for i in range(5)] + ["mailto:a@example.org"]

# 100 script-made clicks on links the opener would hand over if the person clicked them: every
# scheme it opens, each as a plain, "_blank", Ctrl and Shift click.
SCRIPT_CLICKS = """<script>
addEventListener('load', () => {
  const addresses = [i => 'mailto:x' + i + '@example.org', i => 'https://example.org/s' + i,
                     i => 'tel:+1' + i, i => 'http://example.org/p' + i];
  const kinds = [{}, {target: '_blank'}, {ctrlKey: true}, {shiftKey: true}];
  for (let i = 0; i < 100; i++) {
    const kind = kinds[Math.floor(i / 4) % 4];
    const a = document.createElement('a');
    a.href = addresses[i % 4](i);
    if (kind.target) a.target = kind.target;
    document.body.append(a);
    if (kind.ctrlKey || kind.shiftKey) {
      a.dispatchEvent(new MouseEvent('click', Object.assign({bubbles: true, cancelable: true},
                                                            kind)));
    } else {
      a.click();
    }
  }
  // The engine decides navigations in turn: once this frame is asked for, the clicks are decided.
  setTimeout(() => {
    const marker = document.createElement('iframe');
    marker.src = '/marker';
    marker.style.display = 'none';
    document.body.append(marker);
  }, 200);
});
</script>"""

# The left half: a frame of another allowed origin, all one button whose click asks for five
# windows and then sets the frame's address. The right half: a link out for a new window.
def gesture_page(frame_url):
    return harness.REPORT_SCRIPT + f"""
<style>
  html, body {{ margin: 0; height: 100%; }}
  #frame {{ position: fixed; left: 0; top: 0; width: 50%; height: 100%; border: 0; }}
  #blank {{ position: fixed; right: 0; top: 0; width: 50%; height: 100%; display: block;
            background: #802040; }}
</style>
<iframe id="frame" src="{frame_url}"></iframe>
<a id="blank" target="_blank" href="{BLANK_CLICKED}">elsewhere</a>
""" + SCRIPT_CLICKS


FRAME = harness.REPORT_SCRIPT + """
<style>html, body { margin: 0; height: 100%; } button { width: 100%; height: 100%; }</style>
<button id="many">many</button>
<script>
let clicks = 0;
document.getElementById('many').addEventListener('click', () => {
  for (let i = 0; i < 5; i++) window.open('https://example.org/' + i);
  location.href = 'mailto:a@example.org';
  const count = ++clicks;
  setTimeout(() => e2eReport({frameClicked: count}), 200);
});
addEventListener('load', () => e2eReport({frameReady: true}));
</script>"""


class OneClickOneAddress(E2ETestCase):
    def test_script_clicks_hand_nothing_over_and_a_click_hands_over_one_address(self):
        opener = self.fake_default_app()
        site = self.start_site({"/marker": "<p>marker</p>", "/frame": FRAME})
        site.pages["/page"] = gesture_page(site.url("/frame", host="127.0.0.1"))
        client = self.launch_client(env={"TORVALE_URL": site.url("/page", host="localhost")})
        window = client.main_window()
        site.wait_for_request(lambda r: r.path == "/marker", timeout=30)
        site.wait_for_report(lambda r: r.get("frameReady"), timeout=30)

        # One click on the frame's button: five windows and an address asked for, one handed on.
        window.click(320, 400)
        site.wait_for_report(lambda r: r.get("frameClicked") == 1)
        first = opener.wait_for_uri()
        self.assertIn(first, FROM_THE_FRAME)
        # A key press is a gesture too: Return on the focused button is that click once more.
        window.key("Return")
        site.wait_for_report(lambda r: r.get("frameClicked") == 2)
        second = opener.wait_for_uri(since=1)
        self.assertIn(second, FROM_THE_FRAME)

        # The next click is a gesture of its own: the link for a new window goes out as before.
        window.click(960, 400)
        opener.wait_for_uri(BLANK_CLICKED)
        # The script-made clicks and the frame's other requests, all decided before these
        # gestures, launched nothing.
        self.assertEqual(opener.uris(), [first, second, BLANK_CLICKED])
        self.assertEqual(client.windows(), [window])


PRINT_UNASKED = harness.REPORT_SCRIPT + """<script>
const invoke = (command, args) => window.__TORVALE_BRIDGE__.core.invoke(command, args);
let prints = 0;
// Asks again and again, as a page would that asks after every Cancel; each ask, how long print()
// held the page and how long a command took to answer after it.
async function printAndPing() {
  const asked = performance.now();
  window.print();
  const held = performance.now() - asked;
  const sent = performance.now();
  await invoke('plugin:app|version', {});
  e2eReport({prints: ++prints, held, ping: performance.now() - sent});
  setTimeout(printAndPing, 500);
}
addEventListener('load', () => setTimeout(printAndPing, 10));
</script>"""


class PrintWithoutAClick(E2ETestCase):
    def test_no_dialog_the_page_runs_on_and_the_window_closes(self):
        site = self.start_site({"/": PRINT_UNASKED})
        watcher = self.session.x.watch_windows()
        client = self.launch_client(env={"TORVALE_URL": site.url("/", host="localhost")})
        window = client.main_window()

        first = site.wait_for_report(lambda r: r.get("prints") == 1, timeout=30)
        budget = scaled(0.1) * 1000
        self.assertLess(first["held"], budget, first)
        self.assertLess(first["ping"], budget, first)

        # The engine's own dialog came 10 to 12 s after such a request; a quarter more than that,
        # and the page must have gone on asking all the while, with no window but the main one.
        observed_until = time.monotonic() + 15
        seen = 1
        while time.monotonic() < observed_until:
            report = site.wait_for_report(lambda r: r.get("prints", 0) > seen)
            seen = report["prints"]
            self.assertLess(report["held"], budget, report)
            self.assertEqual(watcher.windows(client.pid), [window])

        window.close()
        self.assertEqual(client.wait_exit(timeout=20), 0)
        self.assertEqual(watcher.windows(client.pid), [window])


PRINT_ON_A_CLICK = harness.REPORT_SCRIPT + """
<style>html, body { margin: 0; height: 100%; } button { width: 100%; height: 100%; }</style>
<button id="print">print</button>
<script>
document.getElementById('print').addEventListener('click', () => window.print());
addEventListener('load', () => e2eReport({loaded: true}));
</script>"""


class PrintOnAClick(E2ETestCase):
    def test_the_engines_dialog_comes_and_goes(self):
        site = self.start_site({"/": PRINT_ON_A_CLICK})
        client = self.launch_client(env={"TORVALE_URL": site.url("/", host="localhost")})
        window = client.main_window()
        site.wait_for_report(lambda r: r.get("loaded"), timeout=30)

        window.click(640, 400)
        dialog = self.session.x.find_window(r"^Print$", pid=client.pid, timeout=60)
        dialog.key("Escape")
        dialog.wait_gone()
        window.close()
        self.assertEqual(client.wait_exit(timeout=20), 0)


if __name__ == "__main__":
    harness.main()
