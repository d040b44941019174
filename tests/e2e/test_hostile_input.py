"""Hostile page calls and odd local files: the client must neither crash nor freeze, and a page
call made afterwards must still be answered."""

import json
import os
import struct
import zlib

import harness
from harness import E2ETestCase
import test_core_groups as core

# 18 MB of UTF-8 (two bytes a character): beyond the largest request X takes, even with big
# requests, so such a text reaches X only if nothing bounds it.
HUGE = "'\u00e9'.repeat(9e6)"

PARTS = 100_000
RESOLVED = "/" + "/".join(f"p{i}" for i in range(PARTS))


def _chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


# A valid PNG header for a gigapixel image, with a first scrap of its pixels.
HUGE_PNG = (b"\x89PNG\r\n\x1a\n"
            + _chunk(b"IHDR", struct.pack(">IIBBBBB", 30000, 30000, 8, 6, 0, 0, 0))
            + _chunk(b"IDAT", zlib.compress(b"\x00" * 64)) + _chunk(b"IEND", b""))

# What the page sends, and what the step gives back. A snippet catches its own rejection and
# returns the text, so a clear error is an answer like any other.
CASES = [
    ("a huge window title, cut at a character boundary",
     f"await B.window.current().setTitle({HUGE});"
     "const title = await B.window.current().title();"
     "return [title.length, new TextEncoder().encode(title).length];",
     [2048, 4096]),
    ("a menu item with a huge text in the window's menu bar",
     f"""const item = await B.core.invoke('plugin:menu|new', {{kind: 'item', text: {HUGE}}});
         const menu = await B.core.invoke('plugin:menu|new', {{kind: 'menu', items: [item.rid]}});
         await B.core.invoke('plugin:menu|set_as_window_menu', {{rid: menu.rid}});
         return (await B.core.invoke('plugin:menu|text', {{rid: item.rid}})).length;""",
     2048),
    ("a huge accelerator, refused with an error of bounded length",
     f"""try {{ await B.core.invoke('plugin:menu|new', {{kind: 'item', accelerator: {HUGE}}}); }}
         catch (e) {{ return e.length < 5000 && e.startsWith(
             'invalid args `accelerator` for command `new`: invalid accelerator'); }}""",
     True),
    ("a message dialog with a huge text and title",
     f"""B.core.invoke('plugin:dialog|message', {{message: {HUGE}, title: {HUGE}}});
         return 'asked';""",
     "asked"),
    (f"path.resolve with {PARTS} parts",
     f"const out = await B.path.resolve(...Array.from({{length: {PARTS}}}, (_, i) => i ? 'p' + i : '/p0'));"
     "return [out.length, out.slice(-14)];",
     [len(RESOLVED), "/p99998/p99999"]),
    (f"path.join with {PARTS} parts",
     f"return (await B.path.join(...Array.from({{length: {PARTS}}}, (_, i) => 'p' + i))).length;",
     len(RESOLVED) - 1),
    ("path.normalize of a megabyte of climbing",
     "return await B.path.normalize('/a/..'.repeat(200000));", "/"),
    ("image.fromBytes with a megabyte of garbage",
     """try { await B.image.fromBytes(new Uint8Array(1 << 20).fill(7)); return 'decoded'; }
        catch (e) { return e.slice(0, 27); }""",
     "failed to decode the image:"),
    ("image.fromBytes of a PNG whose header claims 30000 x 30000 pixels",
     f"""try {{ await B.image.fromBytes({list(HUGE_PNG)}); return 'decoded'; }}
        catch (e) {{ return e.slice(0, 27); }}""",
     "failed to decode the image:"),
    ("the pixels of an image, built off the main thread",
     f"""const image = await B.image.fromBytes({list(core.png_bytes(core.PIXELS_3X2))});
         return Array.from(await image.rgba()).length;""",
     24),
    ("image.fromPath of a FIFO that nobody writes to",
     """try { await B.image.fromPath(FIFO); return 'read'; } catch (e) { return e.slice(-18); }""",
     "not a regular file"),
    ("image.new whose size does not match its pixels",
     """try { await B.core.invoke('plugin:image|new', {rgba: [1, 2, 3, 4], width: 4294967295,
                                                      height: 4294967295}); return 'made'; }
        catch (e) { return e.slice(0, 16); }""",
     "a 4294967295 x 4"),
]


class HostilePageCalls(E2ETestCase):
    def start(self):
        site = self.start_site({"/": core.DRIVER_PAGE})
        page = core.PageDriver(site)
        client = self.launch_client(env={"TORVALE_URL": site.url("/", host="localhost")})
        client.main_window(timeout=30)
        self.assertEqual(page.run("return location.origin", timeout=30), site.origin("localhost"))
        return client, page

    def test_each_call_leaves_the_client_alive_and_answering(self):
        client, page = self.start()
        fifo = self.session.home / "fifo"
        os.mkfifo(fifo)
        for what, code, expected in CASES:
            code = code.replace("FIFO", json.dumps(str(fifo)))
            with self.subTest(what):
                self.assertEqual(page.run(code, timeout=60), expected)
                self.assertTrue(client.running, client.describe())
                self.assertEqual(page.run("return await B.app.version()", timeout=30), "1.0.6",
                                 what)

    def test_a_flood_of_retries_is_answered_by_one_attempt_at_a_time(self):
        client, page = self.start()
        # Each attempt that succeeds loads the site again, so the page does not wait for them.
        page.run("for (let i = 0; i < 1000; i++) B.core.invoke('retry_connect', {}).catch(() => {});"
                 "return null;")
        self.assertEqual(self.run_across_reloads(page, "return await B.app.version()"), "1.0.6")
        self.assertTrue(client.running, client.describe())

    def run_across_reloads(self, page, code, tries=5):
        """Runs a step on the page, again when the page was loaded anew before it answered: a
        reload can come at any moment after the flood and takes a step it had fetched with it."""
        for _ in range(tries - 1):
            loads = self.page_loads(page)
            try:
                return page.run(code, timeout=30)
            except harness.WaitTimeout:
                if self.page_loads(page) == loads:
                    raise
        return page.run(code, timeout=30)

    @staticmethod
    def page_loads(page):
        return sum(1 for r in page.site.requests() if r.method == "GET" and r.path == "/")


class OddLocalFiles(E2ETestCase):
    """A FIFO, a folder or an oversized file where the client keeps a file of its own. (The
    configuration file is read only without TORVALE_URL, which would send the client to the
    built-in site; the unit tests cover its reader.)"""

    def files(self):
        return [self.session.home / ".config/torvale/last_url",
                self.session.config_home / "com.kelmora.torvale/.window-state.json"]

    def test_the_window_comes_and_the_site_loads(self):
        site = self.start_site({"/": harness.REPORT_SCRIPT + "<script>e2eReport({up: 1})</script>"})
        makers = [
            ("a FIFO", lambda path: os.mkfifo(path)),
            ("a folder", lambda path: path.mkdir()),
            ("a file over 1 MiB", lambda path: path.write_text(" " * ((1 << 20) + 1))),
        ]
        for what, make in makers:
            with self.subTest(what):
                for path in self.files():
                    path.parent.mkdir(parents=True, exist_ok=True)
                    if path.is_dir():
                        path.rmdir()
                    elif path.exists() or path.is_symlink():
                        path.unlink()
                    make(path)
                since = len(site.reports())
                client = self.launch_client(env={"TORVALE_URL": site.url("/")})
                window = client.main_window(timeout=30)
                site.wait_for_report(lambda r: "up" in r, timeout=30, since=since)
                window.close()
                self.assertEqual(client.wait_exit(timeout=30), 0, client.describe())


if __name__ == "__main__":
    harness.main()
