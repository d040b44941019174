"""Pixels of a screenshot, for checks of what a person would see."""

import struct
import subprocess
import zlib

CONVERT = "/usr/bin/convert"


def hex_colour(text):
    """"#0b1220" -> (11, 18, 32)."""
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


class Image:
    """An RGB image decoded from any file ImageMagick reads (via a binary PPM)."""

    def __init__(self, width, height, rgb, path=None):
        self.width = width
        self.height = height
        self.rgb = rgb
        self.path = path

    @classmethod
    def load(cls, path):
        ppm = subprocess.run([CONVERT, str(path), "-depth", "8", "ppm:-"], capture_output=True,
                             check=True, timeout=30).stdout
        return cls.from_ppm(ppm, path)

    @classmethod
    def from_ppm(cls, ppm, path=None):
        """An image from the bytes of a binary PPM with 8-bit channels."""
        # Header: "P6", width, height, maxval, each separated by white space, then one blank.
        fields, pos = [], 0
        while len(fields) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not ppm[pos:pos + 1].isspace():
                pos += 1
            fields.append(ppm[start:pos])
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError(f"unexpected image header {fields!r} from {path}")
        width, height = int(fields[1]), int(fields[2])
        return cls(width, height, ppm[pos + 1:pos + 1 + 3 * width * height], path)

    def save_png(self, path):
        """Writes the image as a PNG file (for a person to look at later) and keeps `path`."""
        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data)))

        stride = 3 * self.width
        rows = b"".join(b"\0" + self.rgb[y * stride:(y + 1) * stride] for y in range(self.height))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                      + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))
        self.path = path
        return self

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"({x}, {y}) outside {self.width}x{self.height}")
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def crop_colours(self, x, y, width, height):
        """The set of colours in a rectangle."""
        return {self.pixel(px, py) for py in range(y, y + height) for px in range(x, x + width)}


def colour_distance(a, b):
    """The largest difference of one channel: small for colours a person cannot tell apart."""
    return max(abs(p - q) for p, q in zip(a, b))


def is_near(actual, expected, tolerance=12):
    if isinstance(expected, str):
        expected = hex_colour(expected)
    return colour_distance(actual, expected) <= tolerance
