#!/usr/bin/python3
"""Start-up and memory of the client beside the bare web view (bare_webview), run interleaved.

For each program, over N cold runs (a fresh process in a fresh session: X display, bus, window
manager, HOME and XDG folders), it prints the median, minimum and maximum of
  - the time from exec to its window being viewable on the X display (map_probe), and the CPU
    time that the program's threads had had by then, and their wait for a CPU,
  - the time from exec to the load event of a fixture page (the page reports on `load`; the
    time is when the fixture site receives the report),
  - the PSS of its process tree (the program and its web and network processes) some seconds
    after that load event, by kind (anonymous, shared memory, file-backed) and by process.
The client contacts its site only 150 ms after its window is built, so that wait is taken off
its load time before the two are compared. Every time is also given as the ratio of the
client's median to the bare program's.

By default every round runs each program once with openbox and once without a window manager;
`--compare NAME=PATH` adds another build of the client to the same rounds (a change's before
and after, side by side on the same load).

    /usr/bin/python3 bench/startup/run.py [--build BUILD] [--client PATH] [--runs N]
        [--wm both|openbox|none] [--compare NAME=PATH ...]
"""

import argparse
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import benchkit  # noqa: E402
from benchkit import MIB, harness  # noqa: E402

CONNECT_WAIT_MS = 150
MAP_GOAL = 1.05  # the window on screen at most 5 % later than the bare program's
TIME_GOAL = 1.10  # the page at most 10 % later
MEMORY_GOAL_MIB = 15
WINDOW_MANAGERS = {"openbox": True, "none": False}

PAGE = harness.REPORT_SCRIPT + """<!doctype html>
<title>start-up</title>
<p>A page that says when it has loaded.</p>
<script>addEventListener('load', () => e2eReport({loaded: true, at: performance.now()}));</script>
"""


def programs(build, compare):
    """Each program's command line for the page address: the client, the other builds to
    compare, and the bare program last."""
    clients = {"torvale": build.client, **compare}
    argvs = {name: (lambda url, path=path: [path]) for name, path in clients.items()}
    argvs["bare"] = lambda url: [build.bare, url]
    return argvs


def one_run(build, name, argv, rest_seconds, wm):
    """One cold run: its figures flat, memory in MiB, the process tree's parts as "part/kind"."""
    with benchkit.Sealed(name, {"/start": PAGE}, wm=wm) as sealed:
        url = sealed.url("/start")
        program = sealed.start(build, name, argv(url), url)
        sealed.site.wait_for_report(lambda r: r.get("loaded"), timeout=60)
        report = next(r for r in sealed.site.requests() if r.path == "/report")
        benchkit.wait_seconds(rest_seconds)
        parts = benchkit.tree_memory(program.pid)
    run = {"mapped": (program.mapped_ns - program.exec_ns) / 1e6,
           "cpu": program.cpu_ns / 1e6, "cpu_wait": program.cpu_wait_ns / 1e6,
           "loaded": program.ms_since_exec(report.time)}
    run["loaded_less_wait"] = run["loaded"] - (CONNECT_WAIT_MS if name != "bare" else 0)
    for kind in benchkit.PSS_KINDS:
        run[kind] = sum(part[kind] for part in parts.values()) / MIB
    # What the machine's other processes do not move: the tree's own heaps and shared memory.
    run["steady"] = run["Pss_Anon"] + run["Pss_Shmem"]
    for part_name, part in parts.items():
        for kind, size in part.items():
            run[f"{part_name}/{kind}"] = size / MIB if kind != "processes" else size
    return run


def ratio_goal(goal):
    def compare(ours, bare):
        ratio = ours / bare
        return f"{ratio:.3f}x", f"<= {goal:.2f}x {'ok' if ratio <= goal else 'OVER'}"
    return compare


def time_ratio(ours, bare):
    return f"{ours / bare:.3f}x", ""


def memory_goal(ours, bare):
    extra = ours - bare
    return f"{extra:+.1f} MiB", f"<= +{MEMORY_GOAL_MIB} MiB {'ok' if extra <= MEMORY_GOAL_MIB else 'OVER'}"


def memory_difference(ours, bare):
    return f"{ours - bare:+.1f} MiB", ""


def report(results, runs, title):
    """One table per client: its medians beside the bare program's, with the ratio or the
    difference and the goal."""
    b = results["bare"]
    for client in (name for name in results if name != "bare"):
        print(f"\nStart-up, {title}: {client} beside bare, {runs} cold runs of each, "
              "interleaved: median [min - max]")
        report_client(client, results[client], b)


def report_client(client, t, b):
    # label, the client's figure, the bare program's figure, how the two are compared
    lines = [
        ("window mapped (ms)", "mapped", "mapped", ratio_goal(MAP_GOAL)),
        ("  CPU time of the program until then", "cpu", "cpu", ratio_goal(MAP_GOAL)),
        ("  its threads' wait for a CPU", "cpu_wait", "cpu_wait", time_ratio),
        ("page loaded (ms)", "loaded", "loaded", ratio_goal(TIME_GOAL)),
        (f"  {client} less its {CONNECT_WAIT_MS} ms wait", "loaded_less_wait", "loaded",
         ratio_goal(TIME_GOAL)),
        ("memory at rest (MiB PSS)", "Pss", "Pss", memory_goal),
        ("  anonymous + shared memory", "steady", "steady", memory_goal),
        ("  anonymous", "Pss_Anon", "Pss_Anon", memory_difference),
        ("  shared memory", "Pss_Shmem", "Pss_Shmem", memory_difference),
        ("  file-backed (moves with the machine)", "Pss_File", "Pss_File", memory_difference),
    ]
    parts = sorted({key.split("/")[0] for run in t + b for key in run if "/" in key},
                   key=lambda n: (n != "program", n))
    for part in parts:
        most = max(run.get(f"{part}/processes", 0) for run in t + b)
        lines.append((part + (f" ({most} processes at most)" if most > 1 else ""),
                      None, None, None))
        lines.append(("  PSS", f"{part}/Pss", f"{part}/Pss", memory_difference))
        lines.append(("  anonymous", f"{part}/Pss_Anon", f"{part}/Pss_Anon", memory_difference))
        if part == "program":
            lines.append(("  its executable file (RSS)", "program/executable",
                          "program/executable", memory_difference))

    rows = []
    for label, ours_key, bare_key, compare in lines:
        if ours_key is None:
            rows.append([label, "", "", "", ""])
            continue
        ours = [run.get(ours_key, 0) for run in t]
        theirs = [run.get(bare_key, 0) for run in b]
        rows.append([label, benchkit.spread(ours), benchkit.spread(theirs),
                     *compare(statistics.median(ours), statistics.median(theirs))])
    benchkit.print_table(["", client, "bare", "ratio or difference", "goal"], rows)


def name_and_path(text):
    name, sep, path = text.partition("=")
    if not sep or not name or name == "bare" or name == "torvale":
        raise argparse.ArgumentTypeError("give NAME=PATH, NAME neither torvale nor bare")
    return name, path


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    benchkit.add_build_arguments(parser)
    parser.add_argument("--runs", type=int, default=10, help="counted runs of each program")
    parser.add_argument("--warmup", type=int, default=1,
                        help="uncounted runs of each first, so both find the files in the page "
                             "cache (default %(default)s)")
    parser.add_argument("--rest", type=float, default=3.0,
                        help="seconds after the load event before the memory is read")
    parser.add_argument("--wm", choices=["both", *WINDOW_MANAGERS], default="both",
                        help="with openbox, without a window manager, or both in every round "
                             "(default %(default)s)")
    parser.add_argument("--compare", type=name_and_path, action="append", default=[],
                        metavar="NAME=PATH", help="another client binary to run in the same "
                                                  "rounds")
    args = parser.parse_args()
    build = benchkit.Build(args.build, args.client)
    compare = {name: str(Path(path).resolve()) for name, path in args.compare}
    for path in compare.values():
        if not Path(path).is_file():
            raise SystemExit(f"missing: {path}")
    argvs = programs(build, compare)
    modes = list(WINDOW_MANAGERS) if args.wm == "both" else [args.wm]

    print(f"client: {build.client}")
    for name, path in compare.items():
        print(f"{name}: {path}")
    print(f"load average before: {benchkit.load_average()}")
    results = {mode: {name: [] for name in argvs} for mode in modes}
    for n in range(args.warmup + args.runs):
        # Rotate which goes first, so a trend in the machine's load hits all alike.
        order = [(mode, name) for mode in modes for name in argvs]
        shift = n % len(order)
        order = order[shift:] + order[:shift]
        if n % 2:
            order.reverse()
        for mode, name in order:
            run = one_run(build, name, argvs[name], args.rest, WINDOW_MANAGERS[mode])
            counted = n >= args.warmup
            if counted:
                results[mode][name].append(run)
            label = f"run {n + 1 - args.warmup}" if counted else f"warm-up {n + 1}"
            print(f"{label} {mode:7} {name:8} mapped {run['mapped']:7.1f} ms "
                  f"(CPU {run['cpu']:6.1f})  loaded {run['loaded']:7.1f} ms  "
                  f"PSS {run['Pss']:6.1f} MiB (anonymous {run['Pss_Anon']:5.1f})", flush=True)
    for mode in modes:
        report(results[mode], args.runs,
               "with openbox" if WINDOW_MANAGERS[mode] else "without a window manager")
    print(f"load average after: {benchkit.load_average()}")


if __name__ == "__main__":
    main()
