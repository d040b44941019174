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
    """Each program's command line for the page address."""
    return {
        "torvale": lambda url: [build.client],
        "bare": lambda url: [build.bare, url],
    }


def one_run(build, name, argv, rest_seconds):
    """One cold run: its figures flat, memory in MiB, the process tree's parts as "part/kind"."""
    with benchkit.Sealed(name, {"/start": PAGE}) as sealed:
        url = sealed.url("/start")
        program = sealed.start(build, name, argv(url), url)
        sealed.site.wait_for_report(lambda r: r.get("loaded"), timeout=60)
        report = next(r for r in sealed.site.requests() if r.path == "/report")
        benchkit.wait_seconds(rest_seconds)
        parts = benchkit.tree_memory(program.pid)
    run = {"mapped": (program.mapped_ns - program.exec_ns) / 1e6,
           "cpu": program.cpu_ns / 1e6, "cpu_wait": program.cpu_wait_ns / 1e6,
           "loaded": program.ms_since_exec(report.time)}
    run["loaded_less_wait"] = run["loaded"] - (CONNECT_WAIT_MS if name == "torvale" else 0)
    for kind in benchkit.PSS_KINDS:
        run[kind] = sum(part[kind] for part in parts.values()) / MIB
    # What the machine's other processes do not move: the tree's own heaps and shared memory.
    run["steady"] = run["Pss_Anon"] + run["Pss_Shmem"]
    for part_name, part in parts.items():
        for kind, size in part.items():
            run[f"{part_name}/{kind}"] = size / MIB if kind != "processes" else size
    return run


def time_goal(ours, bare):
    ratio = ours / bare
    return (f"{(ratio - 1) * 100:+.1f} %",
            f"<= +{(TIME_GOAL - 1) * 100:.0f} % {'ok' if ratio <= TIME_GOAL else 'OVER'}")


def time_ratio(ours, bare):
    return f"{(ours / bare - 1) * 100:+.1f} %", ""


def memory_goal(ours, bare):
    extra = ours - bare
    return f"{extra:+.1f} MiB", f"<= +{MEMORY_GOAL_MIB} MiB {'ok' if extra <= MEMORY_GOAL_MIB else 'OVER'}"


def memory_difference(ours, bare):
    return f"{ours - bare:+.1f} MiB", ""


def report(results, runs):
    t, b = results["torvale"], results["bare"]
    # label, the client's figure, the bare program's figure, how the two are compared
    lines = [
        ("window mapped (ms)", "mapped", "mapped", time_goal),
        ("  CPU time of the program until then", "cpu", "cpu", time_ratio),
        ("  its threads' wait for a CPU", "cpu_wait", "cpu_wait", time_ratio),
        ("page loaded (ms)", "loaded", "loaded", time_goal),
        (f"  torvale less its {CONNECT_WAIT_MS} ms wait", "loaded_less_wait", "loaded", time_goal),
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
            label = f"run {n + 1 - args.warmup}" if counted else f"warm-up {n + 1}"
            print(f"{label} {name:8} mapped {run['mapped']:7.1f} ms (CPU {run['cpu']:6.1f})  "
                  f"loaded {run['loaded']:7.1f} ms  PSS {run['Pss']:6.1f} MiB "
                  f"(anonymous {run['Pss_Anon']:5.1f})", flush=True)
    report(results, args.runs)
    print(f"load average after: {benchkit.load_average()}")


if __name__ == "__main__":
    main()
