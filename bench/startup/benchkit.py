"""What the benchmark scripts share: the build's programs, the end-to-end harness (sealed
sessions, fixture site), the process tree's memory and the tables they print.

Runs under /usr/bin/python3 with the standard library only."""

import os
import statistics
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "e2e"))

import harness  # noqa: E402  (found through the path set just above)

MIB = 1024 * 1024


class Build:
    """The programs of one build folder: the client, the bare web view and the map probe."""

    def __init__(self, folder, client=None):
        self.folder = Path(folder).resolve()
        self.client = Path(client).resolve() if client else self.folder / "torvale"
        self.bare = self.folder / "bench" / "startup" / "bare_webview"
        self.probe = self.folder / "bench" / "startup" / "map_probe"
        tools = self.folder / "tests" / "e2e" / "tools"
        missing = [p for p in (self.client, self.bare, self.probe, tools / "x11_probe")
                   if not p.is_file()]
        if missing:
            raise SystemExit("missing (build the client, the benchmarks and the e2e tools first): "
                             + ", ".join(map(str, missing)))
        # The harness finds its X11 helper through this; openbox's start is watched with it.
        os.environ.setdefault("TORVALE_E2E_TOOLS", str(tools))


def add_build_arguments(parser):
    parser.add_argument("--build", default=str(REPO / "build"),
                        help="the build folder (default: %(default)s)")
    parser.add_argument("--client", help="the client binary (default: BUILD/torvale)")


class Launch:
    """One program started through the map probe in a sealed session of its own, with a fixture
    site serving `pages` on loopback. Everything ends with close()."""

    def __init__(self, build, name, argv, pages, env=None, timeout=60):
        self.session = harness.Session(f"bench-{name}").start()
        self.site = None
        try:
            self.site = harness.FixtureSite(pages).start()
            self.name = name
            self.timeout = timeout
            self._argv = argv
            self._env = env or {}
            self._build = build
        except BaseException:
            self.close()
            raise

    def url(self, path):
        # localhost, not the numeric address: the client's navigation rules and grants allow it.
        return self.site.url(path, host="localhost")

    def start(self, url):
        # Both programs get what the client would set for itself, so neither renders differently.
        env = {"TORVALE_URL": url, "WEBKIT_DISABLE_DMABUF_RENDERER": "1", **self._env}
        self.proc = self.session.spawn(self.name, [self._build.probe, *self._argv(url)], env=env)
        fields = self._probe_lines("mapped")
        self.exec_ns = int(fields["exec"][0])
        self.pid = int(fields["pid"][0])
        self.mapped_ns = int(fields["mapped"][0])
        return self

    def _probe_lines(self, last):
        def read():
            if not self.proc.running:
                raise RuntimeError(f"{self.name} ended early\n{self.proc.describe()}")
            lines = [line.split() for line in self.proc.stdout_text().splitlines()]
            fields = {line[0]: line[1:] for line in lines if line}
            return fields if last in fields else None
        return harness.wait_until(read, self.timeout, f"{self.name}'s window")

    def ms_since_exec(self, monotonic_seconds):
        return (monotonic_seconds * 1e9 - self.exec_ns) / 1e6

    def close(self):
        if self.site is not None:
            self.site.close()
        self.session.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def process_tree(pid):
    """`pid` and all its descendants that are alive now, as (pid, name) pairs, `pid` first."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        # The name is in parentheses and may itself hold spaces or parentheses.
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append((int(entry), name))
    tree, stack = [], [(pid, Path(f"/proc/{pid}/comm").read_text().strip())]
    while stack:
        item = stack.pop()
        tree.append(item)
        stack.extend(children.get(item[0], []))
    return tree


def memory_bytes(pid):
    """The proportional set size and the private (unshared) bytes of one process, from its
    smaps_rollup; zeros once it is gone. PSS charges each shared page in part, so it moves with
    whatever else on the machine maps the same libraries; the private bytes do not."""
    fields = {}
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            key, _, value = line.partition(":")
            if value.strip().endswith("kB"):
                fields[key] = int(value.split()[0]) * 1024
    except OSError:
        pass
    return fields.get("Pss", 0), fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0)


def tree_memory(pid):
    """The memory of `pid`'s process tree: {part: (PSS, private bytes, processes)}, where the
    parts are "program" (`pid` itself) and its descendants by process name."""
    parts = {}
    for member, name in process_tree(pid):
        part = "program" if member == pid else name
        pss, private = memory_bytes(member)
        old = parts.get(part, (0, 0, 0))
        parts[part] = (old[0] + pss, old[1] + private, old[2] + 1)
    return parts


def load_average():
    one, five, fifteen = Path("/proc/loadavg").read_text().split()[:3]
    return f"{one} {five} {fifteen} (1/5/15 min, {os.cpu_count()} CPUs)"


def spread(values, digits=1):
    """median [min - max] of the values."""
    if not values:
        return "-"
    return (f"{statistics.median(values):.{digits}f} "
            f"[{min(values):.{digits}f} - {max(values):.{digits}f}]")


def print_table(header, rows):
    widths = [max(len(str(row[i])) for row in [header, *rows]) for i in range(len(header))]
    for n, row in enumerate([header, *rows]):
        print("  ".join(str(cell).ljust(width) if i == 0 else str(cell).rjust(width)
                        for i, (cell, width) in enumerate(zip(row, widths))).rstrip())
        if n == 0:
            print("  ".join("-" * width for width in widths))


def wait_seconds(seconds):
    """A fixed pause that is part of what is measured (memory at rest), not a guess at an event."""
    time.sleep(seconds)
