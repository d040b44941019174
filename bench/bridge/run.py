#!/usr/bin/python3
"""Round trips of page commands, page to native to page, in the client beside the bare web
view's own script-message round trip, measured in the same run.

The client's page at http://localhost:PORT (granted) calls set_session_count({count: 0}), which
answers null; the bare web view (bare_webview --echo) answers the same JSON text through its
"echo" handler, and a short "[true,null]" through its "ack" handler. The three pages run at
once, each in its own program, and take turns in blocks of calls that the fixture site hands
out, so that the machine's changing load falls on all three alike. Every round starts the
programs afresh and the samples of all rounds are pooled. Then the same with a JSON argument of
1, 8 and 32 MiB, which the command ignores.

Peers: a small call is compared with the echo (goal: at most 1.10 times its median), a large
one with the ack, which reads the text and answers as the command does (goal: at most 1.25
times its median).

    /usr/bin/python3 bench/bridge/run.py [--build BUILD] [--client PATH] [--calls N]
"""

import argparse
import json
import statistics
import sys
import threading
from pathlib import Path
from urllib.parse import parse_qs

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "startup"))

import benchkit  # noqa: E402
from benchkit import harness  # noqa: E402

SMALL_GOAL = 1.10  # the client's small round trip at most 1.10 times the bare echo
BIG_GOAL = 1.25  # and a large one at most 1.25 times the bare ack
BIG_MIB = (1, 8, 32)
MODES = ("torvale", "echo", "ack")
# performance.now() ticks in whole milliseconds unless the page is cross-origin isolated.
ISOLATING = {"Cross-Origin-Opener-Policy": "same-origin",
             "Cross-Origin-Embedder-Policy": "require-corp"}
TURN_TIMEOUT = 600


class Turns:
    """Hands out blocks of calls to the pages, one mode at a time, the order rotating from block
    to block. No block starts before every page has warmed up and said it is ready."""

    def __init__(self, phases):
        self.schedule = []
        for phase, blocks, calls in phases:
            for block in range(blocks):
                k = block % len(MODES)
                self.schedule += [(phase, calls, mode) for mode in MODES[k:] + MODES[:k]]
        self.index = 0
        self.ready = set()
        self.cond = threading.Condition()

    def pages(self):
        return {"/ready": self._ready, "/next": self._next, "/done": self._done}

    @staticmethod
    def _mode(request):
        return parse_qs(request.query).get("mode", [""])[0]

    @staticmethod
    def _json(value, status=200):
        return harness.Response(json.dumps(value).encode(), "application/json", status)

    def _ready(self, request):
        with self.cond:
            self.ready.add(self._mode(request))
            self.cond.notify_all()
        return self._json({})

    def _next(self, request):
        mode = self._mode(request)

        def my_turn():
            return self.ready >= set(MODES) and (self.index >= len(self.schedule) or
                                                 self.schedule[self.index][2] == mode)
        with self.cond:
            if not self.cond.wait_for(my_turn, TURN_TIMEOUT):
                return self._json({"error": "no turn"}, 504)
            if self.index >= len(self.schedule):
                return self._json({"finished": True})
            phase, calls, _ = self.schedule[self.index]
            return self._json({"phase": phase, "calls": calls})

    def _done(self, request):
        with self.cond:
            if self.index < len(self.schedule) and self.schedule[self.index][2] == self._mode(request):
                self.index += 1
            self.cond.notify_all()
        return self._json({})


def one_round(build, args):
    """Runs the three pages once, in fresh programs; returns {mode: {phase: [...]}}, the phases
    being "small" and the sizes of BIG_MIB."""
    turns = Turns([("small", -(-args.calls // args.block), args.block)] +
                  [(str(mib), args.big, 1) for mib in BIG_MIB])
    page = harness.Response((HERE / "page.html").read_bytes(), headers=ISOLATING)
    argvs = {"torvale": lambda url: [build.client],
             "echo": lambda url: [build.bare, "--echo", url],
             "ack": lambda url: [build.bare, "--echo", url]}
    with benchkit.Sealed("bridge", {"/bridge": page, **turns.pages()}) as sealed:
        for mode in MODES:
            url = sealed.url(f"/bridge?mode={mode}&warmup={args.warmup}")
            sealed.start(build, mode, argvs[mode](url), url)
        results = {}
        for mode in MODES:
            result = sealed.site.wait_for_report(lambda r, m=mode: r.get("mode") == m,
                                                 timeout=TURN_TIMEOUT)
            if "error" in result:
                raise SystemExit(f"the {mode} page failed: {result['error']}")
            if not result["isolated"]:
                raise SystemExit(f"the {mode} page is not cross-origin isolated: its clock is "
                                 "too coarse")
            results[mode] = result["samples"]
    return results


def quantiles(samples):
    """median, 10th and 90th percentile."""
    deciles = statistics.quantiles(samples, n=10)
    return statistics.median(samples), deciles[0], deciles[-1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    benchkit.add_build_arguments(parser)
    parser.add_argument("--calls", type=int, default=10000, help="small calls per round")
    parser.add_argument("--block", type=int, default=250, help="small calls per turn")
    parser.add_argument("--big", type=int, default=8, help="calls of each large size per round")
    parser.add_argument("--warmup", type=int, default=500, help="uncounted calls first")
    parser.add_argument("--rounds", type=int, default=3,
                        help="fresh starts of the programs (default %(default)s)")
    args = parser.parse_args()
    build = benchkit.Build(args.build, args.client)

    print(f"client: {build.client}\nload average before: {benchkit.load_average()}")
    phases = ["small"] + [str(mib) for mib in BIG_MIB]
    pooled = {mode: {phase: [] for phase in phases} for mode in MODES}
    round_medians = {mode: [] for mode in MODES}
    for n in range(args.rounds):
        results = one_round(build, args)
        for mode in MODES:
            for phase in phases:
                pooled[mode][phase] += results[mode][phase]
            round_medians[mode].append(statistics.median(results[mode]["small"]))
        print(f"round {n + 1}: " + ", ".join(
            f"{mode} {statistics.median(results[mode]['small']):.0f} us / " +
            " ".join(f"{statistics.median(results[mode][str(mib)]) / 1000:.1f}"
                     for mib in BIG_MIB) + " ms" for mode in MODES), flush=True)

    def cell(samples, scale=1):
        median, p10, p90 = quantiles(samples)
        return f"{median / scale:.1f} [{p10 / scale:.1f} - {p90 / scale:.1f}]"

    print(f"\nRound trips, {args.rounds} rounds of {args.calls} small calls and {args.big} calls of "
          f"each large size per mode, interleaved: median [10th - 90th percentile]")
    rows = [[mode, cell(pooled[mode]["small"]),
             " ".join(f"{m:.0f}" for m in round_medians[mode])] +
            [cell(pooled[mode][str(mib)], 1000) for mib in BIG_MIB] for mode in MODES]
    benchkit.print_table(["", "small call (us)", "round medians"] +
                         [f"{mib} MiB call (ms)" for mib in BIG_MIB], rows)

    def ratio(phase, peer):
        return (statistics.median(pooled["torvale"][phase]) /
                statistics.median(pooled[peer][phase]))

    print("\nRatios of medians, torvale to its peer:")
    checks = [("small call", "small", "echo", SMALL_GOAL)] + [
        (f"{mib} MiB call", str(mib), "ack", BIG_GOAL) for mib in BIG_MIB]
    benchkit.print_table(["", "peer", "ratio", "goal"], [
        [name, peer, f"{ratio(phase, peer):.3f}",
         f"<= {goal} {'ok' if ratio(phase, peer) <= goal else 'OVER'}"]
        for name, phase, peer, goal in checks])
    print("torvale: set_session_count through the client's bridge; echo: the same text sent "
          "back; ack: \"[true,null]\" sent back")
    print(f"load average after: {benchkit.load_average()}")


if __name__ == "__main__":
    main()
