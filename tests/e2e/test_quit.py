"""Closing the window: at once without terminal sessions, after a question while the page has
some, and without a question after the page's own quit command."""

import harness
from harness import E2ETestCase

from app_helpers import (FULL_PAGE_STYLE, PAGE_HELPERS, QUIT_TITLE, MessageDialog, new_window,
                         reference_quit_dialog_script)

NO_SESSIONS = PAGE_HELPERS + """<script>
whenInstalled().then(() => e2eReport({installed: true}));
</script>"""

# The page keeps its sessions only in the page global and never calls set_session_count itself;
# a click anywhere closes two of the three.
PAGE_GLOBAL_ONLY = PAGE_HELPERS + FULL_PAGE_STYLE + """
<script>window.__TORVALE_SESSION_COUNT__ = 3;</script>
<div id="all"></div>
<script>
document.getElementById('all').addEventListener('click', () => {
  window.__TORVALE_SESSION_COUNT__ = 1;
  e2eReport({count: 1});
});
whenInstalled().then(() => {
  REFERENCES
  e2eReport({installed: true, count: window.__TORVALE_SESSION_COUNT__});
});
</script>""".replace("REFERENCES", reference_quit_dialog_script(3, "Reference 3") +
                     reference_quit_dialog_script(1, "Reference 1"))

QUIT_WITH_SESSIONS = PAGE_HELPERS + """<script>
whenInstalled().then(async () => {
  window.__TORVALE_SESSION_COUNT__ = 2;
  await invoke('set_session_count', {count: 2});
  invoke('quit_app', {});
});
</script>"""


class QuitQuestion(E2ETestCase):
    def start(self, page):
        site = self.start_site({"/": page})
        client = self.launch_client(env={"TORVALE_URL": site.url("/", host="localhost")})
        window = client.main_window()
        return site, client, window

    def test_without_sessions_a_close_request_ends_the_client_at_once(self):
        watcher = self.session.x.watch_windows()
        site, client, window = self.start(NO_SESSIONS)
        site.wait_for_report(lambda r: r.get("installed"), timeout=30)

        window.close()
        self.assertEqual(client.wait_exit(timeout=15), 0, client.describe())
        self.assertEqual(watcher.windows(pid=client.pid), [window])

    def test_a_page_that_may_not_report_is_closed_by_the_stored_count(self):
        # The numeric loopback address has no grants: the close request's report is refused
        # before it reaches the application, which decides without it after its wait.
        watcher = self.session.x.watch_windows()
        site = self.start_site({"/": NO_SESSIONS})
        client = self.launch_client(env={"TORVALE_URL": site.url("/", host="127.0.0.1")})
        window = client.main_window()
        site.wait_for_report(lambda r: r.get("installed"), timeout=30)

        window.close()
        self.assertEqual(client.wait_exit(timeout=15), 0, client.describe())
        self.assertEqual(watcher.windows(pid=client.pid), [window])

    def test_open_sessions_are_asked_about_cancel_keeps_the_window_and_quit_ends_it(self):
        site, client, window = self.start(PAGE_GLOBAL_ONLY)
        self.assertEqual(site.wait_for_report(lambda r: r.get("installed"), timeout=30)["count"], 3)
        references = {}
        for count in (3, 1):
            reference = MessageDialog(self.session.x.find_window(rf"^Reference {count}$"))
            path = self.session.artifact_path(f"reference-{count}.png")
            references[count] = reference.photo(path)
            reference.click_left()
            reference.window.wait_gone()
        self.assertNotEqual(references[3].rgb, references[1].rgb)

        # The count lives only in the page: the close request's report brings it in.
        window.close()
        first = MessageDialog(self.session.x.find_window(QUIT_TITLE, pid=client.pid))
        first.wait_to_look_like(references[3], self.session.artifact_path("quit-3.png"))
        first.click_left()  # Cancel
        first.window.wait_gone()
        self.assertTrue(client.running, client.describe())
        self.assertTrue(window.info().viewable)

        window.click(640, 400)
        site.wait_for_report(lambda r: r.get("count") == 1)
        window.close()
        second = MessageDialog(self.session.x.find_window(QUIT_TITLE, pid=client.pid))
        second.wait_to_look_like(references[1], self.session.artifact_path("quit-1.png"))
        # A further close request while the question is open asks again; either answer counts.
        window.close()
        third = MessageDialog(new_window(client, {window, second.window}, what="a second question"))
        self.assertEqual(third.window.info().title, "Quit Torvale")
        third.click_right()  # Quit
        self.assertEqual(client.wait_exit(timeout=15), 0, client.describe())

    def test_quit_app_ends_the_client_without_asking_even_with_sessions_open(self):
        watcher = self.session.x.watch_windows()
        site, client, window = self.start(QUIT_WITH_SESSIONS)
        self.assertEqual(client.wait_exit(timeout=30), 0, client.describe())
        self.assertEqual(watcher.windows(pid=client.pid), [window])


if __name__ == "__main__":
    harness.main()
