"""Texts that a page puts in the window's menu bar and in message dialogs: however long, they never
make a window wider than the screen, and the client does not keep them."""

import harness
from harness import E2ETestCase, wait_until
import test_core_groups as core

# One word of 8 MB: nothing to break a line at.
WORD = "'W'.repeat(8 << 20)"

MIB = 1 << 20


def rss(pid):
    """The process's resident memory in bytes."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise AssertionError(f"no VmRSS for pid {pid}")


def window_menu(text):
    """A step that shows a menu bar of one item with `text` (a JavaScript expression) and answers
    with the item's resource id."""
    return f"""const item = await B.core.invoke('plugin:menu|new', {{kind: 'item', text: {text}}});
        const menu = await B.core.invoke('plugin:menu|new', {{kind: 'menu', items: [item.rid]}});
        await B.core.invoke('plugin:menu|set_as_window_menu', {{rid: menu.rid}});
        return item.rid;"""


class PageTexts(E2ETestCase):
    def start(self):
        site = self.start_site({"/": core.DRIVER_PAGE})
        self.page = core.PageDriver(site)
        self.client = self.launch_client(env={"TORVALE_URL": site.url("/", host="localhost")})
        self.main = self.client.main_window(timeout=30)
        self.assertEqual(self.page.run("return location.origin", timeout=30),
                         site.origin("localhost"))
        width, height = self.session.x.xdotool("getdisplaygeometry").stdout.split()
        self.screen_width, self.screen_height = int(width), int(height)
        self.shots = 0

    def top_strip(self):
        """The pixels of the top rows of the main window, where the menu bar shows."""
        self.shots += 1
        image = self.main.screenshot(self.session.artifact_path(f"main-{self.shots}.png"))
        return image.rgb[:3 * image.width * 16]

    def show_menu(self, text):
        """Shows the menu bar and waits until it has been drawn."""
        before = self.top_strip()
        rid = self.page.run(window_menu(text), timeout=60)
        wait_until(lambda: self.top_strip() != before, 30, "the new menu bar drawn", interval=0.2)
        return rid

    def message(self, text):
        """Opens a message dialog with `text` as its message, title and button label, and returns
        its window."""
        self.page.run(f"B.core.invoke('plugin:dialog|message', "
                      f"{{message: {text}, title: {text}, okLabel: {text}}}); return null;",
                      timeout=60)

        def shown():
            others = [w for w in self.client.windows() if w != self.main]
            return others[0] if others else None
        return wait_until(shown, 30, "the message dialog")

    def close_dialog(self, dialog):
        dialog.key("Escape")
        dialog.wait_gone(timeout=30)

    def test_eight_megabyte_words_stay_within_the_screen_and_are_not_kept(self):
        self.start()
        # Whatever a first menu bar and a first dialog cost the toolkit is paid before the count.
        self.show_menu("'File'")
        self.close_dialog(self.message("'Hello'"))
        before = rss(self.client.pid)

        # Items that the page holds without showing them: each made with the word, or given it.
        kept = self.page.run(f"""const word = {WORD}, rids = [];
            for (let i = 0; i < 4; i++) {{
              rids.push((await B.core.invoke('plugin:menu|new', {{kind: 'item', text: word}})).rid);
              const item = await B.core.invoke('plugin:menu|new', {{kind: 'item', text: 'x'}});
              await B.core.invoke('plugin:menu|set_text', {{rid: item.rid, text: word}});
              rids.push(item.rid);
            }}
            return rids;""", timeout=120)
        shown = self.show_menu(WORD)
        info = self.main.info()
        self.assertLessEqual(info.width, self.screen_width, info)
        # What an item answers is its text as far as it is kept.
        for rid in (kept[0], kept[1], shown):
            self.assertEqual(self.page.run(f"return (await B.core.invoke('plugin:menu|text', "
                                           f"{{rid: {rid}}})).length"), 4096)

        dialog = self.message(WORD)
        info = dialog.wait_for(lambda i: i.viewable, what="the dialog shown")
        self.assertLessEqual(info.width, self.screen_width, info)
        # Wrapped, the message must not push the buttons off the bottom either.
        self.assertLessEqual(info.height, self.screen_height, info)
        self.close_dialog(dialog)

        # The engine lets go of the messages' own copies at its next collection, a few seconds on.
        wait_until(lambda: rss(self.client.pid) - before < 50 * MIB, 60,
                   "the client's memory to come back within 50 MiB", interval=0.5)
        print(f"the client grew by {(rss(self.client.pid) - before) / MIB:.1f} MiB "
              f"from {before / MIB:.1f} MiB")


if __name__ == "__main__":
    harness.main()
