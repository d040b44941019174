"""Start-up: the main window with the splash page, and a data folder that cannot be created."""


import harness
from harness import E2ETestCase, hex_colour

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


class Startup(E2ETestCase):
    def test_main_window_shows_the_splash_page_at_its_first_size(self):
        # A start address that is not a URL is never connected to: the splash page stays in its
        # loading state.
        client = self.launch_client(env={"TORVALE_URL": "not a url"})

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
