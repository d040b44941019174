"""Downloads that the web engine makes: into the home's Downloads folder under the address's last
segment, a number added when the name is taken, a name too long for a file cut to fit, each
finished file shown in the file manager, and a failed one told on standard error."""

from urllib.parse import unquote, urlsplit

import harness
from harness import E2ETestCase

from app_helpers import FULL_PAGE_STYLE, PAGE_HELPERS, Steps, park_pointer

CONTENTS = b"id,name\n1,alpha\n2,beta\n"

LINK_PAGE = PAGE_HELPERS + FULL_PAGE_STYLE + """
<a id="all" download href="/files/report.csv?month=5"></a>
<script>whenInstalled().then(() => e2eReport({installed: true}));</script>"""

LONG = "L" * 300 + ".txt"
# Written names that would leave Downloads, or split into folders, if they were ever decoded.
# With "a%0Ab.txt" libsoup warns of a line feed in a header: the engine itself puts the decoded
# name in a Content-Disposition to tidy the name it suggests, before the client is asked; the
# client ignores that suggestion.
WRITTEN = ["a%2Fb.txt", "a%0Ab.txt", "..%2F..%2F.bashrc"]
ATTACHMENT = {"Content-Disposition": "attachment"}

# Each link is clicked when the test releases its id; then the long name's address is loaded.
STEPPED_LINKS_PAGE = PAGE_HELPERS + "".join(
    f'<a id="{i}" download href="/dl/{name}"></a>' for i, name in enumerate([LONG, *WRITTEN])
) + f"""<script>
whenInstalled().then(async () => {{
  for (const link of document.querySelectorAll('a[download]')) {{
    await step(link.id);
    link.click();
  }}
  await step('navigate');
  location.href = '/dl/{LONG}';
}});
</script>"""


def attachment(name):
    return harness.Response(name.encode(), "application/octet-stream", headers=ATTACHMENT)


def shown_paths(call):
    """The files a ShowItems call names, each a file address with an empty host."""
    parts = [urlsplit(uri) for uri in call["uris"]]
    if call["method"] != "ShowItems" or any(p.scheme != "file" or p.netloc for p in parts):
        return call
    return [unquote(p.path) for p in parts]


class Downloads(E2ETestCase):
    def test_downloads_land_in_the_downloads_folder_under_free_names_and_are_shown(self):
        file_manager = self.fake_desktop_services(file_manager=True)
        # The server's own suggestion of a name plays no part.
        report = harness.Response(CONTENTS, "text/csv", headers={
            "Content-Disposition": 'attachment; filename="suggested.csv"'})
        site = self.start_site({"/": LINK_PAGE, "/files/report.csv": report})
        client = self.launch_client(env={"TORVALE_URL": site.url("/", host="localhost")})
        window = client.main_window()
        site.wait_for_report(lambda r: r.get("installed"), timeout=30)
        downloads = self.session.home / "Downloads"
        self.assertFalse(downloads.exists())

        window.click(640, 400)
        first = downloads / "report.csv"
        self.assertEqual(shown_paths(file_manager.wait_for_call()), [str(first)])
        self.assertEqual(first.read_bytes(), CONTENTS)

        park_pointer(self.session)  # a pointer already in place would never report the move
        window.click(640, 400)
        second = downloads / "report (1).csv"
        self.assertEqual(shown_paths(file_manager.wait_for_call(since=1)), [str(second)])
        self.assertEqual(second.read_bytes(), CONTENTS)
        self.assertEqual(sorted(p.name for p in downloads.iterdir()),
                         ["report (1).csv", "report.csv"])
        self.assertEqual(len(file_manager.calls()), 2)
        self.assertEqual(client.windows(), [window])

    def test_names_too_long_or_holding_escapes_land_in_downloads_and_nowhere_else(self):
        file_manager = self.fake_desktop_services(file_manager=True)
        steps = Steps()
        self.addCleanup(steps.release_all)
        # The site sees the names decoded: "/dl/a/b.txt", "/dl/../../.bashrc".
        pages = {f"/dl/{unquote(name)}": attachment(name) for name in [LONG, *WRITTEN]}
        site = self.start_site({"/": STEPPED_LINKS_PAGE, "/step": steps.serve, **pages})
        self.launch_client(env={"TORVALE_URL": site.url("/", host="localhost")})
        downloads = self.session.home / "Downloads"

        # The long name loses the end of its stem, never its extension; loaded a second time,
        # it is numbered within the same length.
        expected = [("0", "L" * 240 + ".txt", LONG),
                    *((str(i), name, name) for i, name in enumerate(WRITTEN, 1)),
                    ("navigate", "L" * 236 + " (1).txt", LONG)]
        for calls, (step, name, contents) in enumerate(expected):
            with self.subTest(step=step, name=name[-20:]):
                steps.release(step)
                path = downloads / name
                self.assertEqual(shown_paths(file_manager.wait_for_call(since=calls, timeout=30)),
                                 [str(path)])
                self.assertEqual(path.read_bytes(), contents.encode())
        self.assertEqual(sorted(p.name for p in downloads.iterdir()),
                         sorted(name for _, name, _ in expected))
        # Nothing of these names came to be anywhere else, decoded or not.
        strays = [p for p in self.session.root.rglob("*") if p.parent != downloads
                  and any(part in p.name for part in ("LLLL", "b.txt", "bashrc"))]
        self.assertEqual(strays, [])

    def test_a_download_that_fails_is_told_in_one_line_and_harms_nothing(self):
        file_manager = self.fake_desktop_services(file_manager=True)
        # A file where the folder should be stops root too, which a folder's mode would not.
        downloads = self.session.home / "Downloads"
        downloads.write_bytes(b"kept")
        site = self.start_site({"/": LINK_PAGE, "/files/report.csv": attachment("report.csv")})
        client = self.launch_client(env={"TORVALE_URL": site.url("/", host="localhost")})
        window = client.main_window()
        site.wait_for_report(lambda r: r.get("installed"), timeout=30)

        window.click(640, 400)
        address = site.url("/files/report.csv?month=5", host="localhost")
        site.wait_for_request(lambda r: r.path == "/files/report.csv")
        told = harness.wait_until(
            lambda: [line for line in client.stderr_text().splitlines() if address in line], 20,
            lambda: f"a line naming {address} (standard error: {client.stderr_text()!r})")
        self.assertEqual(len(told), 1, told)
        self.assertRegex(told[0], r"^torvale: download of \S+ failed: .*Not a directory$")
        self.assertEqual(downloads.read_bytes(), b"kept")
        self.assertEqual(file_manager.calls(), [])


if __name__ == "__main__":
    harness.main()
