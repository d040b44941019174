#!/usr/bin/python3
"""Start-up and memory of the client beside the bare web view (bare_webview), run interleaved.

For each program, over N cold runs (a fresh process in a fresh session: X display, bus, window
manager, HOME and XDG folders), it prints the median, minimum and maximum of
  - the time from exec to its window being viewable on the X display (map_probe),
  - the time from exec to the load event of a fixture page (the page reports on `load`; the
    time is when the fixture site receives the report),
  - the PSS of its process tree (the program and its web and network processes) some seconds
    after that load event.
The client contacts its site only 150 ms after its window is built, so that wait is taken off
its load time before the two are compared.

    /usr/bin/python3 bench/startup/run.py [--build BUILD] [--client PATH] [--runs N]
"""

import argparse
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import benchkit  # noqa: E402
from benchkit import MIB, harness  # noqa: E402

CONNECT_WAIT_MS = 150
TIME_GOAL = 1.10  # at most 10 % more than the bare program
MEMORY_GOAL_MIB = 15

PAGE = harness.REPORT_SCRIPT + """<!doctype html>
<title>start-up</title>
<p>A page that says when it has loaded.</p>
<script>addEventListener('load', () => e2eReport({loaded: true, at: performance.now()}));</script>
"""


def programs(build):
    return {
        "torvale": lambda url: [build.client],
        "bare": lambda url: [build.bare, url],
    }


def one_run(build, name, argv, rest_seconds):
    with benchkit.Launch(build, name, argv, {"/start": PAGE}) as launch:
        launch.start(launch.url("/start"))
        launch.site.wait_for_report(lambda r: r.get("loaded"), timeout=launch.timeout)
        report = next(r for r in launch.site.requests() if r.path == "/report")
        benchkit.wait_seconds(rest_seconds)
        parts = benchkit.tree_memory(launch.pid)
        return {
            "mapped": (launch.mapped_ns - launch.exec_ns) / 1e6,
            "loaded": launch.ms_since_exec(report.time),
            "pss": sum(p[0] for p in parts.values()) / MIB,
            "private": sum(p[1] for p in parts.values()) / MIB,
            "parts": parts,
        }


def ratio_text(ours, bare, goal):
    ratio = ours / bare
    verdict = "ok" if ratio <= goal else "OVER"
    return f"{(ratio - 1) * 100:+.1f} %", f"<= +{(goal - 1) * 100:.0f} % {verdict}"


def report(results, runs):
    t, b = results["torvale"], results["bare"]

    def values(runs_, key):
        return [r[key] for r in runs_]

    def median(runs_, key):
        return statistics.median(values(runs_, key))

    rows = []
    for key, label in (("mapped", "window mapped (ms)"), ("loaded", "page loaded (ms)")):
        rows.append([label, benchkit.spread(values(t, key)), benchkit.spread(values(b, key)),
                     *ratio_text(median(t, key), median(b, key), TIME_GOAL)])
        if key == "loaded":
            less = [v - CONNECT_WAIT_MS for v in values(t, key)]
            rows.append([f"  less the {CONNECT_WAIT_MS} ms wait", benchkit.spread(less), "",
                         *ratio_text(statistics.median(less), median(b, key), TIME_GOAL)])
    extra = median(t, "pss") - median(b, "pss")
    rows.append(["memory at rest (MiB PSS)", benchkit.spread(values(t, "pss")),
                 benchkit.spread(values(b, "pss")), f"{extra:+.1f} MiB",
                 f"<= +{MEMORY_GOAL_MIB} MiB {'ok' if extra <= MEMORY_GOAL_MIB else 'OVER'}"])
    extra_private = median(t, "private") - median(b, "private")
    rows.append(["  of it private (MiB)", benchkit.spread(values(t, "private")),
                 benchkit.spread(values(b, "private")), f"{extra_private:+.1f} MiB", ""])
    names = sorted({n for r in t + b for n in r["parts"]}, key=lambda n: (n != "program", n))
    for name in names:
        for index, what in ((0, "PSS"), (1, "private")):
            ours = [r["parts"].get(name, (0, 0, 0))[index] / MIB for r in t]
            theirs = [r["parts"].get(name, (0, 0, 0))[index] / MIB for r in b]
            counts = [r["parts"].get(name, (0, 0, 0))[2] for r in t + b]
            label = f"  {name} {what}" + (f" (up to {max(counts)} processes)"
                                          if max(counts) > 1 and index == 0 else "")
            rows.append([label, benchkit.spread(ours), benchkit.spread(theirs),
                         f"{statistics.median(ours) - statistics.median(theirs):+.1f} MiB", ""])
    print(f"\nStart-up, {runs} cold runs of each, interleaved: median [min - max]")
    benchkit.print_table(["", "torvale", "bare", "difference", "goal"], rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    benchkit.add_build_arguments(parser)
    parser.add_argument("--runs", type=int, default=10, help="counted runs of each program")
    parser.add_argument("--warmup", type=int, default=1,
                        help="uncounted runs of each first, so both find the files in the page "
                             "cache (default %(default)s)")
    parser.add_argument("--rest", type=float, default=3.0,
                        help="seconds after the load event before the memory is read")
    args = parser.parse_args()
    build = benchkit.Build(args.build, args.client)
    argvs = programs(build)

    print(f"client: {build.client}\nload average before: {benchkit.load_average()}")
    results = {name: [] for name in argvs}
    for n in range(args.warmup + args.runs):
        # Alternate which goes first, so a trend in the machine's load hits both alike.
        order = list(argvs) if n % 2 == 0 else list(reversed(argvs))
        for name in order:
            run = one_run(build, name, argvs[name], args.rest)
            counted = n >= args.warmup
            if counted:
                results[name].append(run)
            print(f"{'run' if counted else 'warm-up'} {n + 1 - args.warmup if counted else n + 1}"
                  f" {name:8} mapped {run['mapped']:7.1f} ms  loaded {run['loaded']:7.1f} ms  "
                  f"PSS {run['pss']:6.1f} MiB  private {run['private']:6.1f} MiB", flush=True)
    report(results, args.runs)
    print(f"load average after: {benchkit.load_average()}")


if __name__ == "__main__":
    main()
