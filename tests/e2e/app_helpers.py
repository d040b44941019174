"""What the tests of the application's own page commands, page script, quit question and
downloads share: page snippets, a way for a page to wait for the test, and the client's native
dialogs answered as a person would answer them."""

import json
import threading
from urllib.parse import parse_qs

import harness

# Page helpers. `settle` turns a command's promise into {ok: value} or {error: text};
# `whenInstalled` waits for the application's page script to have put its bridges in place (it
# runs when the page has finished loading); `step(name)` waits until the test calls
# Steps.release(name).
PAGE_HELPERS = harness.REPORT_SCRIPT + """<script>
const settle = (promise) => promise.then((value) => ({ok: value}), (error) => ({error}));
const invoke = (command, args) => window.__TORVALE_BRIDGE__.core.invoke(command, args);
function whenInstalled() {
  return new Promise((resolve) => {
    const timer = setInterval(() => {
      if (window.__TORVALE_URL_TRACKER__ && window.__TORVALE_DOWNLOAD_PATCHED__) {
        clearInterval(timer);
        resolve();
      }
    }, 20);
  });
}
const step = (name) => fetch('/step?name=' + encodeURIComponent(name)).then((r) => r.text());
</script>"""

# A page that fills the window with one element: a click anywhere lands on it.
FULL_PAGE_STYLE = """<style>
html, body { margin: 0; height: 100%; }
#all { position: fixed; inset: 0; background: #204080; }
</style>"""

QUIT_TITLE = r"^Quit Torvale$"


def quit_message(count):
    if count == 1:
        return "You have 1 active terminal session. Quit anyway?"
    return f"You have {count} active terminal sessions. Quit anyway?"


def reference_quit_dialog_script(count, title):
    """Page code that shows, through the dialog plug-in, a dialog made as the quit question
    should be for `count`, under another title: the question must look exactly like it."""
    options = {"title": title, "kind": "warning", "okLabel": "Quit", "cancelLabel": "Cancel"}
    return (f"window.__TORVALE_BRIDGE__.dialog.confirm({json.dumps(quit_message(count))}, "
            f"{json.dumps(options)});\n")


class Steps:
    """Serves /step?name=...: the answer waits until the test releases that name, so a page can
    do one thing at a time and the test can look at each result before the next."""

    def __init__(self):
        self._lock = threading.Lock()
        self._events = {}

    def _event(self, name):
        with self._lock:
            return self._events.setdefault(name, threading.Event())

    def serve(self, request):
        name = parse_qs(request.query).get("name", [""])[0]
        self._event(name).wait(60)
        return harness.Response(b"go", "text/plain")

    def release(self, name):
        self._event(name).set()

    def release_all(self):
        with self._lock:
            for event in self._events.values():
                event.set()


def last_url_file(session):
    return session.home / ".config" / "torvale" / "last_url"


def wait_for_last_url(session, url, timeout=15):
    """Waits until the last-address file holds `url` (and its line feed)."""
    path = last_url_file(session)

    def holds():
        try:
            return path.read_text() == url + "\n"
        except FileNotFoundError:
            return False

    harness.wait_until(holds, timeout,
                       lambda: f"{path} to hold {url!r} (it holds "
                               f"{path.read_text() if path.exists() else None!r})")


def park_pointer(session):
    """Moves the pointer to the screen's corner, where it lights up no button."""
    session.x.xdotool("mousemove", "0", "0")


def page_lines(session, window):
    """The visible lines of the page's text, as a person would copy them with Ctrl+A and Ctrl+C
    (hidden elements are not copied), each trimmed. The session's clipboard starts empty."""
    window.key("ctrl+a")
    window.key("ctrl+c")
    text = harness.wait_until(
        lambda: session.run(["xclip", "-selection", "clipboard", "-o"], check=False).stdout,
        10, "the page's text on the clipboard")
    return [line.strip() for line in text.splitlines()]


def new_window(client, known, timeout=20, what="a new window"):
    """The first visible window of the client that is not in `known`."""
    return harness.wait_until(
        lambda: next((w for w in client.windows() if w not in known), None), timeout,
        f"{what} of the client")


class SaveDialog:
    """The save dialog (GTK's own file chooser: the sealed session has no portal). It opens with
    the name field focused and holding the preset name."""

    def __init__(self, window):
        self.window = window

    @classmethod
    def wait(cls, client, known, timeout=20):
        return cls(new_window(client, known, timeout, "a save dialog"))

    def choose_in(self, folder):
        """Chooses the preset name in `folder`: the folder is typed in front of the name."""
        self.window.key("Home")
        self.window.type(f"{folder}/")
        self.window.key("Return")

    def save_in(self, folder):
        self.choose_in(folder)
        self.window.wait_gone()

    def replace_question(self, client, known):
        """The question that the chooser asks before a taken name is replaced: a window of its
        own beside the chooser and the client's `known` windows."""
        return ReplaceQuestion(new_window(client, known | {self.window}, what="the replace question"))

    def save_as(self, path):
        self.window.key("ctrl+a")
        self.window.type(str(path))
        self.window.key("Return")
        self.window.wait_gone()

    def cancel(self):
        self.window.key("Escape")
        self.window.wait_gone()


class ReplaceQuestion:
    """GTK's "already exists" question: Cancel, and Replace (the default button, and Alt+R)."""

    def __init__(self, window):
        self.window = window

    def replace(self):
        self.window.key("alt+r")
        self.window.wait_gone()

    def keep(self):
        self.window.key("Escape")
        self.window.wait_gone()


class MessageDialog:
    """A message dialog of the dialog plug-in with two buttons, which GTK lays out side by side
    across the dialog's bottom row: the first given on the left."""

    def __init__(self, window):
        self.window = window

    def _click_button(self, column):
        info = self.window.info()
        self.window.click(info.width * (2 * column + 1) // 4, info.height - 15)

    def click_left(self):
        self._click_button(0)

    def click_right(self):
        self._click_button(1)

    def photo(self, path):
        """The dialog as it settles once focused, the pointer away from its buttons."""
        park_pointer(self.window.x11.session)
        self.window.activate()
        previous = None

        def settled():
            nonlocal previous
            image = self.window.screenshot(path)
            same = previous is not None and image.rgb == previous.rgb
            previous = image
            return image if same else None

        return harness.wait_until(settled, 10, f"{self.window} to stop changing", interval=0.1)

    def wait_to_look_like(self, reference, path, timeout=10):
        """Waits until the focused dialog shows exactly the pixels of `reference` (an Image of
        another dialog, photographed the same way)."""
        park_pointer(self.window.x11.session)
        self.window.activate()

        def same():
            image = self.window.screenshot(path)
            return image.rgb == reference.rgb and image.width == reference.width

        harness.wait_until(same, timeout, f"{self.window} to look like {reference.path}",
                           interval=0.1)
