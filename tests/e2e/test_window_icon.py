"""The main window's icon as the window manager reads it, with openbox and without a window
manager: icons/icon.png at 512 x 512.

GTK 3 hands an icon that large to the X server as the WM_HINTS icon pixmap and its mask only
(the picture does not fit in one _NET_WM_ICON request, so GTK leaves that out), so that is
where the picture is read back."""

import subprocess
from pathlib import Path

import harness
from harness import E2ETestCase
from harness.image import CONVERT

ICON_FILE = Path(__file__).resolve().parents[2] / "icons" / "icon.png"
ICON_SIZE = 512


def icon_file_rgba():
    """icons/icon.png as rows of RGBA bytes from the top left."""
    return subprocess.run([CONVERT, str(ICON_FILE), "-depth", "8", "rgba:-"],
                          capture_output=True, check=True, timeout=30).stdout


def sample_points(rgba):
    """Points spread over the picture where it is fully opaque or fully clear: there the
    pixmap's colour and the mask's bit say exactly what the file says. The edges of the
    rounded corners and the letters are half clear, and a one-bit mask rounds them."""
    points = []
    for y in range(8, ICON_SIZE, 31):
        for x in range(8, ICON_SIZE, 31):
            alpha = rgba[(y * ICON_SIZE + x) * 4 + 3]
            if alpha in (0, 255):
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

        rgba = icon_file_rgba()
        points = sample_points(rgba)
        self.assertGreater(len(points), 100)
        icon = harness.wait_until(lambda: read_icon(self.session, window, points), 30,
                                  "the main window's icon pixmap")
        self.assertEqual(icon["pixmap"].split("x")[:2], [str(ICON_SIZE)] * 2)
        self.assertEqual(icon["mask"], f"{ICON_SIZE}x{ICON_SIZE}x1")
        wrong = []
        for x, y in points:
            r, g, b, a = rgba[(y * ICON_SIZE + x) * 4:(y * ICON_SIZE + x) * 4 + 4]
            rgb, bit = icon[(x, y)]
            if bit != (a == 255) or (a == 255 and rgb != (r << 16 | g << 8 | b)):
                wrong.append(((x, y), f"{rgb:06x}/{bit}", f"{r:02x}{g:02x}{b:02x}/{a}"))
        self.assertEqual(wrong[:5], [], "points that differ from icons/icon.png")

        # A window manager that finds no icon on a window writes a default picture of its own
        # into _NET_WM_ICON, and from then on prefers that to the pixmap: none may stay there.
        harness.wait_until(lambda: net_wm_icon_size(self.session, window) in (None, [ICON_SIZE] * 2),
                           30, "_NET_WM_ICON to hold no other picture than the icon")


def net_wm_icon_size(session, window):
    """The first picture's [width, height] in _NET_WM_ICON, or None when it is not set."""
    out = session.run(["xprop", "-id", window.hex, "-notype", "32c", "_NET_WM_ICON"],
                      check=False).stdout
    if "=" not in out:
        return None
    return [int(v) for v in out.split("=", 1)[1].split(",")[:2]]


class WindowIconWithWindowManager(IconCase, E2ETestCase):
    def test_main_window_has_the_icon_file_as_its_icon(self):
        self.check_main_window_icon()


class WindowIconWithoutWindowManager(IconCase, E2ETestCase):
    window_manager = False

    def test_main_window_has_the_icon_file_as_its_icon(self):
        self.check_main_window_icon()


if __name__ == "__main__":
    harness.main()
