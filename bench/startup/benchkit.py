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


class Sealed:
    """A sealed session of the end-to-end harness (display, bus, window manager unless `wm` is
    false, fresh HOME and XDG folders) with a fixture site serving `pages` on loopback.
    Everything started in it ends with close()."""

    def __init__(self, name, pages, *, wm=True):
        self.session = harness.Session(f"bench-{name}", wm=wm).start()
        try:
            self.site = harness.FixtureSite(pages).start()
        except BaseException:
            self.session.close()
            raise

    def url(self, path):
        # localhost, not the numeric address: the client's navigation rules and grants allow it.
        return self.site.url(path, host="localhost")

    def start(self, build, name, argv, url, timeout=60):
        """Starts `argv` through the map probe, with TORVALE_URL set to `url`, and returns the
        Started program once its window is viewable."""
        # Both programs get what the client would set for itself, so neither renders differently.
        env = {"TORVALE_URL": url, "WEBKIT_DISABLE_DMABUF_RENDERER": "1"}
        proc = self.session.spawn(name, [build.probe, *argv], env=env)

        def read():
            if not proc.running:
                raise RuntimeError(f"{name} ended early\n{proc.describe()}")
            lines = [line.split() for line in proc.stdout_text().splitlines()]
            fields = {line[0]: line[1:] for line in lines if line}
            return fields if "cpu" in fields else None

        return Started(proc, harness.wait_until(read, timeout, f"{name}'s window"))

    def close(self):
        self.site.close()
        self.session.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Started:
    """A program started by the map probe, with what the probe reported of it."""

    def __init__(self, proc, fields):
        self.proc = proc
        self.exec_ns = int(fields["exec"][0])
        self.pid = int(fields["pid"][0])
        self.mapped_ns = int(fields["mapped"][0])
        # The program's own threads until then: time on a CPU, and time waiting for one.
        self.cpu_ns, self.cpu_wait_ns = (int(v) for v in fields["cpu"])

    def ms_since_exec(self, monotonic_seconds):
        return (monotonic_seconds * 1e9 - self.exec_ns) / 1e6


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


# The parts of a process's proportional set size, as smaps_rollup names them. The file-backed
# part charges each page of a shared library in part to every process on the machine that maps
# it, so it moves with whatever else runs; the anonymous part (heaps, JIT code) and the shared
# memory that the web engine's processes share among themselves do not.
PSS_KINDS = ("Pss", "Pss_Anon", "Pss_File", "Pss_Shmem")


def memory_bytes(pid):
    """The PSS_KINDS of one process, in bytes; zeros once it is gone."""
    fields = dict.fromkeys(PSS_KINDS, 0)
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            key, _, value = line.partition(":")
            if key in fields:
                fields[key] = int(value.split()[0]) * 1024
    except OSError:
        pass
    return fields


def executable_rss(pid):
    """The resident bytes of the process's own program file: pages that no other program on
    the machine shares, unlike those of the libraries."""
    try:
        exe = os.readlink(f"/proc/{pid}/exe")
        total, inside = 0, False
        for line in Path(f"/proc/{pid}/smaps").read_text().splitlines():
            head = line.split()
            if head and "-" in head[0] and ":" not in head[0]:
                inside = len(head) >= 6 and head[5] == exe
            elif inside and line.startswith("Rss:"):
                total += int(head[1]) * 1024
        return total
    except OSError:
        return 0


def tree_memory(pid):
    """The memory of `pid`'s process tree by part: "program" (`pid` itself) and its descendants
    by process name, each {kind: bytes for kind in PSS_KINDS, "processes": count}."""
    parts = {}
    for member, name in process_tree(pid):
        part = parts.setdefault("program" if member == pid else name,
                                {**dict.fromkeys(PSS_KINDS, 0), "processes": 0})
        for kind, size in memory_bytes(member).items():
            part[kind] += size
        part["processes"] += 1
    parts["program"]["executable"] = executable_rss(pid)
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
