"""Start-up: the main window with the splash page while the site is checked and loaded, a start
address that is not a URL, an empty HOME, and a data folder that cannot be created."""

import os
import shutil
import time
from pathlib import Path

import harness
from harness import E2ETestCase, hex_colour

from app_helpers import FULL_PAGE_STYLE, page_lines
from test_commands import SilentPort

BG0, BG1, ACCENT = hex_colour("#0b1220"), hex_colour("#121a2b"), hex_colour("#3b82f6")


def is_badge_blue(rgb):
    """The badge's gradient runs from #2563eb to #0ea5e9; the spinner's accent (#3b82f6) and the
    dark background are both redder or darker."""
    r, g, b = rgb
    return r < 45 and g > 80 and b > 200


def badge_box(image):
    """The bounding box (left, top, right, bottom) of the rows that are mostly badge: the badge
    is a filled square, the spinner only a thin ring and the text white."""
    rows = {}
    for y in range(image.height):
        xs = [x for x in range(image.width // 2 - 150, image.width // 2 + 150)
              if is_badge_blue(image.pixel(x, y))]
        if len(xs) >= 30:
            rows[y] = xs
    if not rows:
        return None
    return (min(min(xs) for xs in rows.values()), min(rows),
            max(max(xs) for xs in rows.values()), max(rows))


def is_danger(rgb):
    return harness.is_near(rgb, "#f87171", tolerance=40)


def shows_error_state(image):
    """The status line shows in the danger colour only in the error state."""
    return any(is_danger(image.pixel(x, y)) for y in range(380, 520, 2) for x in range(440, 840, 2))


def shows_loading_state(image):
    """The splash page as it waits: the badge, the subtitle's text below it, the spinner's
    accent-coloured arc below that, and no error."""
    box = badge_box(image)
    if box is None or shows_error_state(image):
        return False
    bottom = box[3]
    subtitle = sum(harness.is_near(image.pixel(x, y), "#9aa8c7", tolerance=30)
                   for y in range(bottom + 45, bottom + 80) for x in range(460, 820))
    arc = sum(harness.is_near(image.pixel(x, y), ACCENT, tolerance=8)
              for y in range(bottom + 80, bottom + 130) for x in range(620, 660))
    return subtitle >= 50 and arc >= 5


SITE_COLOUR = "#204080"
SITE_PAGE = harness.REPORT_SCRIPT + FULL_PAGE_STYLE + """<div id="all"></div>
<script>addEventListener('load', () => e2eReport({loaded: true}));</script>"""


class Startup(E2ETestCase):
    def silent_start(self):
        """A start address whose connection attempt waits unanswered: the splash page stays in
        its loading state for the eight seconds of the check."""
        port = SilentPort()
        self.addCleanup(port.close)
        port.go_silent()
        return port.url()

    def test_main_window_shows_the_splash_page_at_its_first_size(self):
        client = self.launch_client(env={"TORVALE_URL": self.silent_start()})

        window = client.main_window(timeout=30)
        info = window.info()
        self.assertEqual((info.title, info.size, info.min_size), ("Torvale", (1280, 800), (900, 600)))
        self.assertEqual(client.windows(), [window])

        shot = window.wait_for_image(self.session.artifact_path("splash.png"),
                                     lambda image: badge_box(image) is not None, timeout=30,
                                     what="the splash page's badge")
        left, top, right, bottom = badge_box(shot)
        self.assertAlmostEqual((left + right) / 2, 640, delta=2)
        self.assertAlmostEqual(right - left + 1, 56, delta=3)
        self.assertAlmostEqual(bottom - top + 1, 56, delta=3)
        self.assertColourNear(shot.pixel(left + 3, top + 5), "#2563eb", tolerance=10)
        # Bottom right: the linear gradient's end, beyond both glows. Top left: the start colour
        # under the accent glow, which is about 15 % strong there.
        self.assertColourNear(shot.pixel(1275, 795), BG1, tolerance=6)
        glow = 0.15
        expected = tuple(round(c0 * (1 - glow) + ca * glow) for c0, ca in zip(BG0, ACCENT))
        self.assertColourNear(shot.pixel(4, 4), expected, tolerance=8)

    def test_a_site_that_answers_late_shows_the_loading_splash_page_until_it_answers(self):
        def late(request):
            time.sleep(5)
            return SITE_PAGE

        site = self.start_site({"/": late})
        client = self.launch_client(env={"TORVALE_URL": site.url("/")})
        window = client.main_window()
        # The site has been asked and has not answered yet: the splash page shows, loading.
        asked = site.wait_for_request(lambda r: r.path == "/", timeout=30)
        window.wait_for_image(self.session.artifact_path("waiting.png"), shows_loading_state,
                              timeout=4, what="the loading splash page while the site is silent")
        self.assertLess(time.monotonic() - asked.time, 5, "the picture came after the answer")

        site.wait_for_report(lambda r: r.get("loaded"), timeout=30)
        window.wait_for_image(self.session.artifact_path("site.png"),
                              lambda image: harness.is_near(image.pixel(640, 400), SITE_COLOUR),
                              what="the site's page")

    def test_a_start_address_that_is_not_a_url_is_shown_as_an_error_with_retry(self):
        message = "Invalid URL 'not a url': relative URL without a base"
        config = self.session.home / ".config" / "torvale" / "config"
        config.parent.mkdir(parents=True)
        config.write_text("TORVALE_URL=not a url\n")
        # The same text from the environment and from the configuration file.
        for source, env in (("environment", {"TORVALE_URL": "not a url"}),
                            ("configuration file", {"TORVALE_URL": None})):
            with self.subTest(source=source):
                client = self.launch_client(env=env)
                window = client.main_window()
                window.wait_for_image(self.session.artifact_path(f"invalid-{source}.png"),
                                      shows_error_state, timeout=30, what="the error state")
                lines = page_lines(self.session, window)
                self.assertIn(message, lines)
                self.assertIn("Check your connection, then try again.", lines)
                self.assertIn("Retry", lines)
                self.assertIn("Quit", lines)

                # Retry is the page's first button: it tries again and meets the same error.
                window.key("Tab", "Return")
                window.wait_for_image(self.session.artifact_path(f"retried-{source}.png"),
                                      shows_error_state, timeout=30, what="the error state")
                self.assertIn(message, page_lines(self.session, window))
                window.close()
                self.assertEqual(client.wait_exit(timeout=20), 0, client.describe())

    def test_an_empty_home_keeps_every_folder_in_the_users_own_home(self):
        # HOME is empty and no XDG folder is named: the folders come from the user database's
        # home, which nss_wrapper makes a fresh folder of an unprivileged user for this test.
        base = Path(self.session.root) / "empty-home"
        home, work, tmp = base / "home", base / "work", base / "tmp"
        for folder in (home, work, tmp):
            folder.mkdir(parents=True)
        uid, gid = (65534, 65534) if os.geteuid() == 0 else (os.geteuid(), os.getegid())
        # The display takes only clients that show the session's cookie; that user gets a copy.
        self.session.ensure_ready()
        shutil.copyfile(self.session.root / "xauthority", base / "xauthority")
        (base / "passwd").write_text(f"person:x:{uid}:{gid}:person:{home}:/bin/sh\n")
        (base / "group").write_text(f"people:x:{gid}:\n")
        for path in [base, *base.rglob("*")]:
            os.chown(path, uid, gid)
        # The session's own folders stay closed to that user; only the way to base opens.
        os.chmod(self.session.root, 0o711)
        wrapper = harness.preload_list("/usr/lib/x86_64-linux-gnu/libnss_wrapper.so")
        site = self.start_site({"/": SITE_PAGE})
        env = {"TORVALE_URL": site.url("/"), "HOME": "", "XDG_CONFIG_HOME": None,
               "XDG_DATA_HOME": None, "XDG_CACHE_HOME": None, "XDG_RUNTIME_DIR": None,
               "TMPDIR": tmp, "LD_PRELOAD": wrapper, "NSS_WRAPPER_PASSWD": base / "passwd",
               "NSS_WRAPPER_GROUP": base / "group",
               "DBUS_SESSION_BUS_ADDRESS": f"unix:path={base}/no-bus",
               "XAUTHORITY": base / "xauthority"}
        argv = [harness.binary_path()]
        if os.geteuid() == 0:
            argv = ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", "--", *argv]
        client = self.session.spawn("torvale", argv, env=env, cwd=work,
                                    process_class=harness.ClientProcess)
        client.session = self.session
        window = client.main_window(timeout=60)
        site.wait_for_report(lambda r: r.get("loaded"), timeout=30)
        window.close()
        self.assertEqual(client.wait_exit(timeout=20), 0, client.describe())

        self.assertTrue((home / ".local/share/com.kelmora.torvale/webview").is_dir())
        self.assertTrue((home / ".config/com.kelmora.torvale/.window-state.json").is_file())
        # The last address is the one file whose place an empty HOME makes relative.
        self.assertEqual((work / ".config/torvale/last_url").read_text(), site.url("/") + "\n")
        self.assertEqual(sorted(p.name for p in work.iterdir()), [".config"])
        for root_folder in ("/.local/share/com.kelmora.torvale", "/.config/com.kelmora.torvale",
                            "/.cache/com.kelmora.torvale"):
            self.assertFalse(Path(root_folder).exists(), root_folder)
        self.assertEqual(sorted(p.name for p in base.iterdir()),
                         ["group", "home", "passwd", "tmp", "work", "xauthority"])

    def test_a_data_folder_that_cannot_be_created_ends_the_process_before_any_window(self):
        # The application data folder's place is taken by a plain file, so its web view folder
        # cannot be made below it.
        (self.session.data_home / "com.kelmora.torvale").write_text("not a folder\n")
        watcher = self.session.x.watch_windows()
        refused = self.closed_port()
        client = self.launch_client(env={"TORVALE_URL": refused.url()})

        client.wait_exit(timeout=30)
        self.assertTrue(client.aborted, client.describe())
        stderr = client.stderr_text()
        self.assertIn("Failed to setup app: ", stderr)
        self.assertIn("(os error 20)", stderr)
        self.assertEqual(watcher.windows(pid=client.pid), [])


if __name__ == "__main__":
    harness.main()
