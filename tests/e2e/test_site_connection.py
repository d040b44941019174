"""Connecting to the site, the remembered address, and what the window refuses to show."""


import harness
from harness import E2ETestCase

from app_helpers import page_lines

DANGER = "#f87171"
EXTERNAL = "http://elsewhere.invalid/page?q=1"

# A page that reports its own address once it has loaded.
ANNOUNCE = harness.REPORT_SCRIPT + """
<title>Fixture</title>
<script>
addEventListener('load', () => e2eReport({loaded: location.href, title: document.title}));
</script>
"""

# Two halves of the page: whatever is put in them fills the whole window's height.
HALVES = ANNOUNCE + """
<style>
  html, body { margin: 0; height: 100%; }
  .half { position: fixed; top: 0; bottom: 0; width: 50%; display: block; }
  #left { left: 0; background: #204080; }
  #right { right: 0; background: #802040; }
</style>
"""

LINKS_PAGE = HALVES + f"""
<a id="left" class="half" href="{EXTERNAL}">elsewhere</a>
<a id="right" class="half" href="/after">after</a>
"""

WINDOW_OPEN_PAGE = HALVES + """
<div id="left" class="half" onclick="window.open(location.origin + '/opened', '_blank')"></div>
<div id="right" class="half" onclick="window.open('https://elsewhere.invalid/popup')"></div>
"""

LEFT, RIGHT = (320, 400), (960, 400)


class SiteConnection(E2ETestCase):
    def wait_loaded(self, site, path, timeout=30):
        return site.wait_for_report(
            lambda r: "loaded" in r and r["loaded"] == site.url(path), timeout=timeout)

    def test_a_reachable_site_is_loaded_and_titled(self):
        site = self.start_site({"/": ANNOUNCE})
        client = self.launch_client(env={"TORVALE_URL": site.url("/")})

        report = self.wait_loaded(site, "/")
        self.assertEqual(report["title"], "Fixture")
        # The window keeps the application's own title, whatever the page calls itself.
        window = client.main_window()
        self.assertEqual(window.info().title, "Torvale")
        self.assertEqual(client.windows(), [window])

    def test_a_closed_port_shows_the_error_on_the_splash_page(self):
        closed = self.closed_port()
        # The message carries the start address as it was given, apostrophe and backslash too.
        start = closed.url("/it's\\dash")
        client = self.launch_client(env={"TORVALE_URL": start})
        window = client.main_window()
        message = f"Cannot reach {start}. Check your network or TORVALE_URL."

        # The status line turns the danger colour once the page is in its error state.
        shot = window.wait_for_image(
            self.session.artifact_path("error.png"),
            lambda image: any(self.is_danger(image.pixel(x, y))
                              for y in range(380, 520, 2) for x in range(440, 840, 2)),
            timeout=30, what="the connection error's red status line")
        self.assertEqual((shot.width, shot.height), (1280, 800))

        lines = page_lines(self.session, window)
        self.assertIn(message, lines)
        # The buttons show only in the error state.
        self.assertIn("Retry", lines)
        self.assertIn("Check your connection, then try again.", lines)

    @staticmethod
    def is_danger(rgb):
        return harness.is_near(rgb, DANGER, tolerance=40)

    def test_the_remembered_address_on_the_start_host_with_another_port_is_loaded(self):
        site = self.start_site({"/remembered": ANNOUNCE})
        # The start address itself could not be reached: only the remembered port answers.
        closed = self.closed_port()
        remembered = site.url("/remembered?tab=2")
        last_url = self.session.config_home / "torvale" / "last_url"
        last_url.parent.mkdir(parents=True)
        last_url.write_text(f"\n  {remembered}  \n\n")

        self.launch_client(env={"TORVALE_URL": closed.url("/")})

        report = site.wait_for_report(lambda r: r.get("loaded") == remembered, timeout=30)
        self.assertEqual(report["title"], "Fixture")

    def test_a_link_to_another_host_goes_to_the_default_application_once(self):
        opener = self.fake_default_app()
        site = self.start_site({"/links": LINKS_PAGE, "/after": ANNOUNCE})
        client = self.launch_client(env={"TORVALE_URL": site.url("/links")})
        self.wait_loaded(site, "/links")
        window = client.main_window()

        window.click(*LEFT)
        self.assertEqual(opener.wait_for_uri(timeout=15), EXTERNAL)

        # The window stayed on its page: the other link on it still works, and is followed
        # from that page.
        window.click(*RIGHT)
        self.wait_loaded(site, "/after")
        after = site.wait_for_request(lambda r: r.path == "/after")
        self.assertEqual(after.header("Referer"), site.url("/links"))
        self.assertEqual(opener.uris(), [EXTERNAL])
        self.assertEqual(client.windows(), [window])

    def test_window_open_loads_allowed_addresses_in_the_main_window_and_no_other(self):
        opener = self.fake_default_app()
        site = self.start_site({"/open": WINDOW_OPEN_PAGE, "/opened": ANNOUNCE})
        watcher = self.session.x.watch_windows()
        client = self.launch_client(env={"TORVALE_URL": site.url("/open")})
        self.wait_loaded(site, "/open")
        window = client.main_window()

        window.click(*RIGHT)
        self.assertEqual(opener.wait_for_uri(timeout=15), "https://elsewhere.invalid/popup")

        window.click(*LEFT)
        self.wait_loaded(site, "/opened")
        self.assertEqual(client.windows(), [window])
        self.assertEqual(watcher.windows(pid=client.pid), [window])
        self.assertEqual(opener.uris(), ["https://elsewhere.invalid/popup"])


if __name__ == "__main__":
    harness.main()
