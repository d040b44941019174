"""The application's own page commands, called by a page of the site as the page script and the
splash page call them: their answers, their effects, and the native save dialog."""

import json
import socket
from pathlib import Path

import harness
from harness import E2ETestCase

from app_helpers import (FULL_PAGE_STYLE, PAGE_HELPERS, QUIT_TITLE, MessageDialog, SaveDialog,
                         last_url_file, park_pointer, reference_quit_dialog_script)


def args_error(command, key, reason):
    return f"invalid args `{key}` for command `{command}`: {reason}"


def missing(command, key):
    return args_error(command, key, f"command {command} missing required key {key}")


# Runs the calls of `window.CALLS` one after the other once the page script is in place, reports
# each outcome, then runs `window.AFTER_CALLS`.
CALLS_PAGE = PAGE_HELPERS + """<script>
whenInstalled().then(async () => {
  const results = [];
  for (const [command, args] of window.CALLS) results.push(await settle(invoke(command, args)));
  window.AFTER_CALLS();
  e2eReport({results});
});
</script>"""


def calls_page(calls, after=""):
    return (f"<script>window.CALLS = {json.dumps(calls)};\n"
            f"window.AFTER_CALLS = () => {{ {after} }};</script>" + CALLS_PAGE)


class Arguments(E2ETestCase):
    def test_each_argument_is_checked_and_a_refusal_changes_nothing(self):
        site = self.start_site()
        saved = site.url("/saved?x=1", host="localhost")
        cases = [
            # (command, args, answer)
            ("set_session_count", {"count": 3}, {"ok": None}),
            ("set_session_count", {"count": 2.5}, {"error": args_error(
                "set_session_count", "count", "invalid type: floating point `2.5`, expected i64")}),
            ("set_session_count", {"count": "3"}, {"error": args_error(
                "set_session_count", "count", 'invalid type: string "3", expected i64')}),
            ("set_session_count", {"count": None}, {"error": args_error(
                "set_session_count", "count", "invalid type: null, expected i64")}),
            # One past the largest signed 64-bit number, as a page can write it.
            ("set_session_count", {"count": 1e19}, {"error": args_error(
                "set_session_count", "count",
                "invalid value: integer `10000000000000000000`, expected i64")}),
            ("set_session_count", {}, {"error": missing("set_session_count", "count")}),
            ("save_last_url", {}, {"error": missing("save_last_url", "url")}),
            ("save_last_url", {"url": ["x"]}, {"error": args_error(
                "save_last_url", "url", "invalid type: sequence, expected a string")}),
            # Remembered without the white space around it.
            ("save_last_url", {"url": " \n\t" + saved + " \n"}, {"ok": None}),
            # Not an http address: answered, but not remembered.
            ("save_last_url", {"url": "ftp://localhost/file"}, {"ok": None}),
            ("save_text_file", {"contents": "x"},
             {"error": missing("save_text_file", "defaultName")}),
            ("save_text_file", {"defaultName": "a.txt"},
             {"error": missing("save_text_file", "contents")}),
            ("save_text_file", {"defaultName": "a.txt", "contents": 5}, {"error": args_error(
                "save_text_file", "contents", "invalid type: integer `5`, expected a string")}),
            ("save_bytes_file", {"defaultName": "a.bin"},
             {"error": missing("save_bytes_file", "contentsBase64")}),
            # Bad Base64 is refused before any dialog opens.
            ("save_bytes_file", {"defaultName": "a.bin", "contentsBase64": "QUI"},
             {"error": "invalid base64: Invalid padding"}),
            ("save_bytes_file", {"defaultName": "a.bin", "contentsBase64": "QU I"},
             {"error": "invalid base64: Invalid symbol 32, offset 2."}),
            ("save_bytes_file", {"defaultName": "a.bin", "contentsBase64": "QUJ="},
             {"error": "invalid base64: Invalid last symbol 74, offset 2."}),
        ]
        # Afterwards the page's own count does not convert to a whole number, so the close
        # request's report is refused too, and the question shows the count stored by the calls.
        after = "window.__TORVALE_SESSION_COUNT__ = 'two';" + reference_quit_dialog_script(
            3, "Reference")
        site.pages["/calls"] = calls_page([[command, args] for command, args, _ in cases], after)
        watcher = self.session.x.watch_windows()
        client = self.launch_client(env={"TORVALE_URL": site.url("/calls", host="localhost")})
        window = client.main_window()
        results = site.wait_for_report(lambda r: "results" in r, timeout=30)["results"]

        for (command, args, answer), result in zip(cases, results):
            with self.subTest(command=command, args=args):
                self.assertEqual(result, answer)
        self.assertEqual(len(results), len(cases))
        self.assertEqual(last_url_file(self.session).read_text(), saved + "\n")

        reference = MessageDialog(self.session.x.find_window(r"^Reference$"))
        expected = reference.photo(self.session.artifact_path("reference.png"))
        reference.click_left()
        reference.window.wait_gone()
        self.assertEqual(watcher.windows(pid=client.pid), [window, reference.window],
                         "no save dialog may open for refused arguments")

        window.close()
        question = MessageDialog(self.session.x.find_window(QUIT_TITLE, pid=client.pid))
        question.wait_to_look_like(expected, self.session.artifact_path("question.png"))
        question.click_right()
        self.assertEqual(client.wait_exit(timeout=15), 0, client.describe())

    def test_a_negative_count_is_stored_as_zero(self):
        watcher = self.session.x.watch_windows()
        site = self.start_site({"/calls": calls_page(
            [["set_session_count", {"count": 5}], ["set_session_count", {"count": -2}]],
            after="window.__TORVALE_SESSION_COUNT__ = 1.5;")})
        client = self.launch_client(env={"TORVALE_URL": site.url("/calls", host="localhost")})
        window = client.main_window()
        results = site.wait_for_report(lambda r: "results" in r, timeout=30)["results"]
        self.assertEqual(results, [{"ok": None}, {"ok": None}])

        window.close()
        self.assertEqual(client.wait_exit(timeout=15), 0, client.describe())
        self.assertEqual(watcher.windows(pid=client.pid), [window])


TEXT = "h\u00e9llo \u2713\n"

# Two saves at once, then, once both are answered, two more.
SAVES_PAGE = PAGE_HELPERS + f"<script>const TEXT = {json.dumps(TEXT)};</script>" + """<script>
whenInstalled().then(async () => {
  const first = await Promise.all([
    settle(invoke('save_text_file', {defaultName: 'notes.txt', contents: TEXT})),
    settle(invoke('save_bytes_file', {defaultName: 'bytes.bin', contentsBase64: 'AAEC/f7/'})),
  ]);
  e2eReport({first});
  const second = await Promise.all([
    settle(invoke('save_bytes_file', {defaultName: 'empty.bin', contentsBase64: ''})),
    settle(invoke('save_text_file', {defaultName: 'unwanted.txt', contents: 'x'})),
  ]);
  e2eReport({second});
});
</script>"""


class SaveDialogs(E2ETestCase):
    def test_each_save_writes_the_chosen_file_or_is_cancelled(self):
        out = self.session.home / "out"
        out.mkdir()
        # An existing file is replaced whole.
        (out / "notes.txt").write_text("an older and longer text than the new one\n")
        site = self.start_site({"/": SAVES_PAGE})
        client = self.launch_client(env={"TORVALE_URL": site.url("/", host="localhost")})
        window = client.main_window()

        text_dialog = SaveDialog.wait(client, {window})
        bytes_dialog = SaveDialog.wait(client, {window, text_dialog.window})
        # Answered in the other order: each call waits for its own dialog.
        bytes_dialog.save_in(out)
        # The taken name is replaced only once the person has said so.
        text_dialog.choose_in(out)
        text_dialog.replace_question(client, {window}).replace()
        text_dialog.window.wait_gone()
        first = site.wait_for_report(lambda r: "first" in r)["first"]
        self.assertEqual(first, [{"ok": str(out / "notes.txt")}, {"ok": str(out / "bytes.bin")}])
        self.assertEqual((out / "notes.txt").read_bytes(), TEXT.encode())
        self.assertEqual((out / "bytes.bin").read_bytes(), bytes([0, 1, 2, 0xFD, 0xFE, 0xFF]))

        known = {window, text_dialog.window, bytes_dialog.window}
        empty_dialog = SaveDialog.wait(client, known)
        unwanted_dialog = SaveDialog.wait(client, known | {empty_dialog.window})
        empty_dialog.save_in(out)
        unwanted_dialog.cancel()
        second = site.wait_for_report(lambda r: "second" in r)["second"]
        self.assertEqual(second, [{"ok": str(out / "empty.bin")}, {"error": "Save cancelled"}])
        self.assertEqual((out / "empty.bin").read_bytes(), b"")
        self.assertEqual(sorted(p.name for p in out.iterdir()),
                         ["bytes.bin", "empty.bin", "notes.txt"])


# Each chooser that saves asks before it replaces a file: the application's byte save, and the
# dialog plug-in's save, which only answers the path.
REPLACE_PAGE = PAGE_HELPERS + """<script>
addEventListener('load', () => e2eReport({loaded: true}));
whenInstalled().then(async () => {
  e2eReport({installed: true});
  const bytes = await settle(invoke('save_bytes_file', {defaultName: 'taken.bin',
                                                        contentsBase64: 'bmV3'}));
  e2eReport({bytes});
  const chosen = await settle(invoke('plugin:dialog|save', {defaultName: 'taken.bin'}));
  e2eReport({chosen});
});
</script>"""


def open_first_save_dialog(test, page):
    """Starts the client on `page`, which saves once its page script is in, and waits for the
    first save dialog; returns the site, the client, its main window and that dialog."""
    site = test.start_site({"/": page})
    client = test.launch_client(env={"TORVALE_URL": site.url("/", host="localhost")})
    window = client.main_window()
    # A loaded machine may take long to start the site's page, and the first chooser.
    site.wait_for_report(lambda r: r.get("loaded"), timeout=60)
    site.wait_for_report(lambda r: r.get("installed"), timeout=30)
    return site, client, window, SaveDialog.wait(client, {window}, timeout=40)


class ReplaceQuestion(E2ETestCase):
    def test_a_taken_name_is_replaced_only_after_a_yes(self):
        out = self.session.home / "out"
        out.mkdir()
        taken = out / "taken.bin"
        taken.write_bytes(b"old contents")
        site, client, window, chooser = open_first_save_dialog(self, REPLACE_PAGE)
        chooser.choose_in(out)
        # No: back in the chooser, and the file is untouched.
        chooser.replace_question(client, {window}).keep()
        self.assertTrue(chooser.window.exists())
        self.assertEqual(taken.read_bytes(), b"old contents")
        chooser.window.key("Return")
        chooser.replace_question(client, {window}).replace()
        self.assertEqual(site.wait_for_report(lambda r: "bytes" in r), {"bytes": {"ok": str(taken)}})
        self.assertEqual(taken.read_bytes(), b"new")
        chooser.window.wait_gone()

        chooser = SaveDialog.wait(client, {window})
        chooser.choose_in(out)
        chooser.replace_question(client, {window}).replace()
        self.assertEqual(site.wait_for_report(lambda r: "chosen" in r),
                         {"chosen": {"ok": str(taken)}})
        self.assertEqual(taken.read_bytes(), b"new")
        self.assertEqual(sorted(p.name for p in out.iterdir()), ["taken.bin"])


# Saves over files that a person keeps: one they made read-only, one with a second hard link.
KEPT_FILES_PAGE = PAGE_HELPERS + """<script>
addEventListener('load', () => e2eReport({loaded: true}));
whenInstalled().then(async () => {
  e2eReport({installed: true});
  for (const name of ['locked.bin', 'linked.bin']) {
    const outcome = await settle(invoke('save_bytes_file', {defaultName: name,
                                                            contentsBase64: 'bmV3'}));
    e2eReport({[name]: outcome});
  }
});
</script>"""


class SavesOverKeptFiles(E2ETestCase):
    def test_a_read_only_file_is_refused_and_a_hard_linked_one_written_for_every_name(self):
        out = self.session.home / "out"
        out.mkdir()
        locked, linked, other_name = out / "locked.bin", out / "linked.bin", out / "other.bin"
        locked.write_bytes(b"old contents")
        locked.chmod(0o444)
        linked.write_bytes(b"old contents")
        other_name.hardlink_to(linked)
        site, client, window, chooser = open_first_save_dialog(self, KEPT_FILES_PAGE)
        chooser.choose_in(out)
        chooser.replace_question(client, {window}).replace()
        self.assertEqual(site.wait_for_report(lambda r: "locked.bin" in r),
                         {"locked.bin": {"error": "Permission denied (os error 13)"}})
        self.assertEqual(locked.read_bytes(), b"old contents")
        self.assertEqual(locked.stat().st_mode & 0o777, 0o444)
        chooser.window.wait_gone()

        chooser = SaveDialog.wait(client, {window})
        chooser.choose_in(out)
        chooser.replace_question(client, {window}).replace()
        self.assertEqual(site.wait_for_report(lambda r: "linked.bin" in r),
                         {"linked.bin": {"ok": str(linked)}})
        self.assertEqual((linked.read_bytes(), other_name.read_bytes()), (b"new", b"new"))
        self.assertEqual(linked.stat().st_ino, other_name.stat().st_ino)
        self.assertEqual(sorted(p.name for p in out.iterdir()),
                         ["linked.bin", "locked.bin", "other.bin"])


def accent_pixels(image, top, bottom):
    """The pixels of the splash page's accent colour (its Retry button, the spinner's arc)."""
    return [(x, y) for y in range(top, bottom) for x in range(440, 840)
            if harness.is_near(image.pixel(x, y), "#3b82f6", tolerance=8)]


def retry_button(image):
    """The centre of the Retry button, the one large patch of the accent colour below the badge,
    or None while the splash page shows no buttons."""
    pixels = accent_pixels(image, 430, 560)
    if len(pixels) < 1000:
        return None
    xs, ys = [x for x, _ in pixels], [y for _, y in pixels]
    return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2


def spinner_area(image):
    """The band where the loading state shows its spinner, or None when it shows buttons."""
    if retry_button(image) is not None:
        return None
    return bytes(b for y in range(400, 460) for b in image.rgb[3 * (y * image.width + 600):
                                                               3 * (y * image.width + 680)])


class SilentPort:
    """A loopback port that at first refuses connections and then, on `go_silent`, neither
    refuses nor accepts any: it listens with an accept queue of one, which one connection of its
    own fills, so the kernel drops every further connection attempt unanswered."""

    def __init__(self):
        self._socket = socket.socket()
        self._socket.bind(("127.0.0.1", 0))
        self.port = self._socket.getsockname()[1]
        self._filler = None

    def url(self, path="/"):
        return f"http://127.0.0.1:{self.port}{path}"

    def go_silent(self):
        self._socket.listen(0)
        self._filler = socket.create_connection(("127.0.0.1", self.port), timeout=5)

    def attempts_waiting(self):
        """How many connection attempts to the port wait for an answer (state SYN-SENT)."""
        count = 0
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            for line in Path(table).read_text().splitlines()[1:]:
                fields = line.split()
                if fields[3] == "02" and int(fields[2].rsplit(":", 1)[1], 16) == self.port:
                    count += 1
        return count

    def close(self):
        if self._filler:
            self._filler.close()
        self._socket.close()


class Retry(E2ETestCase):
    def splash_in_error(self, window, name):
        shot = window.wait_for_image(self.session.artifact_path(name),
                                     lambda image: retry_button(image) is not None, timeout=30,
                                     what="the splash page's Retry button")
        return retry_button(shot)

    def test_the_window_keeps_painting_while_a_retry_waits_and_a_later_retry_loads_the_site(self):
        port = SilentPort()
        self.addCleanup(port.close)
        client = self.launch_client(env={"TORVALE_URL": port.url()})
        window = client.main_window()
        button = self.splash_in_error(window, "refused.png")

        port.go_silent()
        window.click(*button)
        park_pointer(self.session)
        harness.wait_until(port.attempts_waiting, 10, "the retry's connection attempt")
        # The spinner turns in the loading state: two different pictures of it, both taken while
        # the connection attempt still waits, show the window painting meanwhile.
        first = window.wait_for_image(self.session.artifact_path("spinner-1.png"),
                                      lambda image: spinner_area(image) is not None,
                                      what="the loading state's spinner")
        window.wait_for_image(self.session.artifact_path("spinner-2.png"),
                              lambda image: spinner_area(image) not in (None, spinner_area(first)),
                              timeout=5, what="the spinner turned")
        self.assertEqual(port.attempts_waiting(), 1, "the retry ended before the pictures")

        # The attempt runs out of time, and the splash page shows the error again.
        button = self.splash_in_error(window, "silent.png")
        self.assertEqual(port.attempts_waiting(), 0)

        # The site now answers at a remembered address on the start host: a retry goes there.
        site = self.start_site({"/": harness.REPORT_SCRIPT +
                                     "<script>e2eReport({loaded: 1})</script>"})
        remembered = last_url_file(self.session)
        self.assertFalse(remembered.exists(), "the splash page's address is never remembered")
        remembered.parent.mkdir(parents=True, exist_ok=True)
        remembered.write_text(site.url("/") + "\n")
        window.click(*button)
        site.wait_for_report(lambda r: r.get("loaded"), timeout=30)


# A click anywhere retries; what happens goes to another site, since this one may be gone by then.
RETRY_PAGE = FULL_PAGE_STYLE + """<div id="all"></div><script>
const report = (value) => navigator.sendBeacon(REPORTS + '/report', JSON.stringify(value));
document.getElementById('all').addEventListener('click', () => {
  window.__TORVALE_BRIDGE__.core.invoke('retry_connect', {}).then(
    (value) => report({retry: {ok: value}}), (error) => report({retry: {error}}));
});
report({loaded: performance.timeOrigin});
</script>"""


class RetryAnswers(E2ETestCase):
    def test_retry_answers_null_after_loading_the_site_and_names_an_unreachable_start(self):
        reports = self.start_site()
        site = self.start_site()
        site.pages["/retry"] = (f"<script>const REPORTS = {json.dumps(reports.origin())};</script>"
                                + RETRY_PAGE)
        start = site.url("/retry", host="localhost")
        client = self.launch_client(env={"TORVALE_URL": start})
        window = client.main_window()
        reports.wait_for_report(lambda r: "loaded" in r, timeout=30)

        window.click(640, 400)
        self.assertEqual(reports.wait_for_report(lambda r: "retry" in r)["retry"], {"ok": None})
        # The site was loaded again, into a new document.
        loads = lambda: [r for r in reports.reports() if "loaded" in r]  # noqa: E731
        harness.wait_until(lambda: len(loads()) == 2, 15, "the site loaded again")

        site.close()
        park_pointer(self.session)  # a pointer already in place would never report the move
        window.click(640, 400)
        retries = lambda: [r["retry"] for r in reports.reports() if "retry" in r]  # noqa: E731
        harness.wait_until(lambda: len(retries()) == 2, 15, "the second retry's answer")
        self.assertEqual(retries()[1], {"error": f"unreachable: {start}"})


if __name__ == "__main__":
    harness.main()
