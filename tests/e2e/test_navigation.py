"""What a refused navigation hands to the desktop: only what the person clicked, and only within
the addresses that the opener may open. A frame of another host, a script that sets an address
and a window opened without a click launch nothing."""

import threading
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import harness
from harness import E2ETestCase

from app_helpers import park_pointer

# A scheme of no real program, registered in the session beside the usual ones.
MADE_UP = "x-scheme-handler/torvale-e2e"
CLICKED = "https://elsewhere.invalid/clicked?from=link"


class ForeignHost:
    """An HTTP server on 127.0.0.2, a loopback address outside the hosts the window may show.
    It records the path of every request it gets."""

    def __init__(self):
        self.paths = []
        self._lock = threading.Lock()
        host = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                with host._lock:
                    host.paths.append(self.path)
                body = b"<p>foreign frame</p>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.2", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever,
                                       kwargs={"poll_interval": 0.05}, daemon=True)
        self.thread.start()
        # It must really answer, or a frame that it never served would prove nothing.
        with urllib.request.urlopen(self.url("/probe"), timeout=10) as answer:
            assert answer.status == 200

    def url(self, path):
        return f"http://127.0.0.2:{self.port}{path}"

    def requested(self):
        with self._lock:
            return [p for p in self.paths if p != "/probe"]

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(5)


def unprompted_page(foreign_url):
    """Two links side by side that only a click follows; once loaded, the page embeds a frame of
    the foreign host, sets an address of the made-up scheme and opens a window, none of it on a
    click. A frame of the page's own host comes last: the engine asks about each navigation in
    turn, so once that frame is requested the three before it have been decided."""
    return harness.REPORT_SCRIPT + f"""
<style>
  html, body {{ margin: 0; height: 100%; }}
  .half {{ position: fixed; top: 0; bottom: 0; width: 50%; display: block; }}
  #left {{ left: 0; background: #204080; }}
  #right {{ right: 0; background: #802040; }}
</style>
<a id="left" class="half" href="torvale-e2e:clicked">made-up scheme</a>
<a id="right" class="half" href="{CLICKED}">elsewhere</a>
<script>
addEventListener('load', () => {{
  const frame = document.createElement('iframe');
  frame.src = {foreign_url!r};
  document.body.append(frame);
  const opened = window.open('https://elsewhere.invalid/opened-unprompted');
  location.href = 'torvale-e2e:set-by-a-script';
  setTimeout(() => {{
    const marker = document.createElement('iframe');
    marker.src = '/marker';
    document.body.append(marker);
    e2eReport({{opened: opened !== null}});
  }}, 200);
}});
</script>"""


class RefusedNavigation(E2ETestCase):
    def test_only_a_click_within_the_openers_scope_reaches_the_desktop(self):
        opener = self.fake_default_app(mime_types=harness.DEFAULT_HANDLER_TYPES + (MADE_UP,))
        foreign = ForeignHost()
        self.addCleanup(foreign.close)
        site = self.start_site({"/page": unprompted_page(foreign.url("/frame")),
                                "/marker": "<p>marker</p>"})
        client = self.launch_client(env={"TORVALE_URL": site.url("/page", host="localhost")})
        window = client.main_window()

        site.wait_for_request(lambda r: r.path == "/marker", timeout=30)
        self.assertEqual(site.wait_for_report(lambda r: "opened" in r), {"opened": False})
        # The frame was refused before it asked the foreign host for anything: it stays empty.
        self.assertEqual(foreign.requested(), [])

        # The person's clicks: the made-up scheme lies outside what the opener may open, so that
        # click is only refused; the other host's address goes to the https handler.
        window.click(320, 400)
        window.click(960, 400)
        self.assertEqual(opener.wait_for_uri(lambda uri: uri.startswith("https:")), CLICKED)
        self.assertEqual(opener.uris(), [CLICKED])
        self.assertEqual(foreign.requested(), [])
        self.assertEqual(client.windows(), [window])

    def wait_for_context_menu(self, window, x, y):
        """The engine's context menu, opened at (x, y) of the window, shown below and to the
        right of that point on its light background."""
        info = window.info()
        at = (info.x + x + 40, info.y + y + 10)
        light = harness.hex_colour("#ffffff")

        def shown():
            image = self.session.x.screenshot(self.session.root / "context-menu.png")
            return harness.is_near(image.pixel(*at), light, tolerance=40)

        harness.wait_until(shown, 15, "the context menu")

    def test_the_context_menus_link_items_are_the_persons_choice(self):
        opener = self.fake_default_app()
        site = self.start_site({"/": harness.REPORT_SCRIPT + f"""
<style>html, body {{ margin: 0; height: 100%; }}
  #all {{ position: fixed; inset: 0; display: block; background: #204080; }}</style>
<a id="all" href="{CLICKED}">elsewhere</a>
<script>addEventListener('load', () => e2eReport({{loaded: true}}));</script>"""})
        client = self.launch_client(env={"TORVALE_URL": site.url("/", host="localhost")})
        window = client.main_window()
        site.wait_for_report(lambda r: r.get("loaded"), timeout=30)

        # "Open Link", then "Open Link in New Window": each hands the address over once.
        for launched, downs in enumerate((1, 2)):
            park_pointer(self.session)
            window.click(300, 300, button=3)
            self.wait_for_context_menu(window, 300, 300)
            for _ in range(downs):
                self.session.x.xdotool("key", "Down")
            self.session.x.xdotool("key", "Return")
            opener.wait_for_uri(since=launched)
        self.assertEqual(opener.uris(), [CLICKED, CLICKED])
        self.assertEqual(client.windows(), [window])


if __name__ == "__main__":
    harness.main()
