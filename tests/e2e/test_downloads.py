"""Downloads that the web engine makes: into the home's Downloads folder under the address's last
segment, a number added when the name is taken, and each finished file shown in the file
manager."""

from urllib.parse import unquote, urlsplit

import harness
from harness import E2ETestCase

from app_helpers import FULL_PAGE_STYLE, PAGE_HELPERS, park_pointer

CONTENTS = b"id,name\n1,alpha\n2,beta\n"

LINK_PAGE = PAGE_HELPERS + FULL_PAGE_STYLE + """
<a id="all" download href="/files/report.csv?month=5"></a>
<script>whenInstalled().then(() => e2eReport({installed: true}));</script>"""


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


if __name__ == "__main__":
    harness.main()
