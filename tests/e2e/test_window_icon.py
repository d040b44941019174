"""The main window's icon as the window manager reads it, with openbox and without a window
manager: icons/icon.png at the sizes a desktop shows for a window, 16 to 128 pixels.

GTK writes every picture into _NET_WM_ICON (ARGB, not premultiplied, smallest first) and one of
them, with its mask, into the WM_HINTS icon pixmap; both are read back here. The pictures are
scaled from the 512-pixel file when the client is built, so they are compared with the file
scaled here, where the file's picture is flat enough that any good scaling agrees."""

import subprocess
from pathlib import Path

import harness
from harness import E2ETestCase
from harness.image import CONVERT

ICON_FILE = Path(__file__).resolve().parents[2] / "icons" / "icon.png"
ICON_SIZES = [16, 24, 32, 48, 64, 128]
# Where the scaled file is flat (neighbours within FLAT levels), two good scalings differ by a
# few levels at most; anti-aliased edges and the steepest gradient are left out.
FLAT = 6
TOLERANCE = 10


def icon_file_rgba(size):
    """icons/icon.png scaled to size x size, as rows of RGBA bytes from the top left."""
    return subprocess.run([CONVERT, str(ICON_FILE), "-resize", f"{size}x{size}", "-depth", "8",
                           "rgba:-"], capture_output=True, check=True, timeout=30).stdout


def net_wm_icons(session, window):
    """_NET_WM_ICON as a list of (width, height, [ARGB numbers]), or None when it is not set."""
    out = session.run(["xprop", "-id", window.hex, "-notype", "32c", "_NET_WM_ICON"],
                      check=False).stdout
    if "=" not in out:
        return None
    numbers = [int(v) for v in out.split("=", 1)[1].replace("\n", " ").split(",")]
    pictures = []
    while len(numbers) >= 2:
        width, height = numbers[:2]
        pictures.append((width, height, numbers[2:2 + width * height]))
        numbers = numbers[2 + width * height:]
    return pictures


def flat_points(rgba, size):
    """Points of the file's picture whose neighbours have nearly their colour and alpha, fully
    opaque or fully clear."""
    def pixel(x, y):
        return rgba[(y * size + x) * 4:(y * size + x) * 4 + 4]
    points = []
    for y in range(1, size - 1):
        for x in range(1, size - 1):
            here = pixel(x, y)
            if here[3] not in (0, 255):
                continue
            near = [pixel(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
            if all(abs(a - b) <= FLAT for p in near for a, b in zip(p, here)):
                points.append((x, y))
    return points


def read_icon(session, window, points):
    """The window's WM_HINTS icon: {"pixmap": "WxHxDEPTH", "mask": ..., (x, y): (rgb, bit)},
    or None while it has no icon pixmap."""
    result = session.x.probe("icon", window.hex, *(f"{x},{y}" for x, y in points), check=False)
    if result.returncode != 0:
        return None
    fields = {}
    for line in result.stdout.splitlines():
        key, _, value = line.partition("=")
        if "," in key:
            rgb, bit = value.split()
            x, y = key.split(",")
            fields[(int(x), int(y))] = (int(rgb, 16), int(bit))
        else:
            fields[key] = value
    return fields if fields.get("pixmap") else None


class IconCase:
    def check_main_window_icon(self):
        # An address that is not a URL is never connected to: nothing but the window matters.
        client = self.launch_client(env={"TORVALE_URL": "not a url"})
        window = client.main_window(timeout=30)

        # A window manager that finds no icon on a window may write a default picture of its own
        # into _NET_WM_ICON: the client's pictures must be what stays there.
        def ours():
            pictures = net_wm_icons(self.session, window)
            sizes = [(w, h) for w, h, _ in pictures or []]
            return pictures if sizes == [(s, s) for s in ICON_SIZES] else None
        pictures = harness.wait_until(ours, 30, "_NET_WM_ICON to hold the icon at each size")

        for size, (_, _, argb) in zip(ICON_SIZES, pictures):
            self.assertEqual(len(argb), size * size)
            rgba = icon_file_rgba(size)
            points = flat_points(rgba, size)
            self.assertGreater(len(points), size, size)
            wrong = []
            for x, y in points:
                r, g, b, a = rgba[(y * size + x) * 4:(y * size + x) * 4 + 4]
                v = argb[y * size + x]
                got = (v >> 16 & 255, v >> 8 & 255, v & 255, v >> 24)
                if abs(got[3] - a) > TOLERANCE or (
                        a == 255 and any(abs(c - e) > TOLERANCE for c, e in zip(got, (r, g, b)))):
                    wrong.append(((x, y), got, (r, g, b, a)))
            self.assertEqual(wrong[:5], [], f"points of the {size}-pixel picture that differ")

        # The WM_HINTS pixmap, for window managers that read that, is one of the same pictures;
        # where it is opaque or clear, its colour and mask bit are exactly the picture's.
        icon = harness.wait_until(lambda: read_icon(self.session, window, []), 30,
                                  "the main window's icon pixmap")
        width, height, _ = icon["pixmap"].split("x")
        self.assertEqual(width, height)
        self.assertIn(int(width), ICON_SIZES)
        self.assertEqual(icon["mask"], f"{width}x{height}x1")
        size = int(width)
        argb = pictures[ICON_SIZES.index(size)][2]
        points = [(x, y) for y in range(size) for x in range(0, size, 3)
                  if argb[y * size + x] >> 24 in (0, 255)]
        icon = read_icon(self.session, window, points)
        wrong = []
        for x, y in points:
            v = argb[y * size + x]
            rgb, bit = icon[(x, y)]
            if bit != (v >> 24 == 255) or (bit and rgb != v & 0xFFFFFF):
                wrong.append(((x, y), f"{rgb:06x}/{bit}", f"{v:08x}"))
        self.assertEqual(wrong[:5], [], "points of the icon pixmap that differ from its picture")


class WindowIconWithWindowManager(IconCase, E2ETestCase):
    def test_main_window_has_the_icon_file_at_each_window_size(self):
        self.check_main_window_icon()


class WindowIconWithoutWindowManager(IconCase, E2ETestCase):
    window_manager = False

    def test_main_window_has_the_icon_file_at_each_window_size(self):
        self.check_main_window_icon()


if __name__ == "__main__":
    harness.main()
