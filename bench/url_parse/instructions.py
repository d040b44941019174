#!/usr/bin/python3
"""Instructions per address on the mix (bench/url_parse/mixed_urls.txt), counted by callgrind inside
one measured pass: web::Url::parse, the full parser alone, and g_uri_parse; then ours by kind of
host, per address and per byte, with the ratio of each kind's instructions per byte to the rest's.
Instruction counts do not depend on the machine's load.
Usage: bench/url_parse/instructions.py [--build build-bench]"""
import argparse
import os
import re
import subprocess
import sys
import tempfile


def count(program, mode, host_class=None):
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "callgrind.out")
        args = ["valgrind", "--tool=callgrind", "--collect-atstart=no",
                f"--toggle-collect=*measure_{mode}*", f"--callgrind-out-file={out}",
                program, mode] + ([host_class] if host_class else [])
        run = subprocess.run(args, capture_output=True, text=True, check=True)
        addresses, size, parsed = map(int, re.search(
            r"addresses (\d+) bytes (\d+) parsed (\d+)", run.stdout).groups())
        with open(out, encoding="utf-8") as f:
            total = int(re.search(r"^summary: (\d+)", f.read(), re.M).group(1))
        return total, addresses, size, parsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build-bench")
    args = parser.parse_args()
    program = os.path.join(args.build, "bench", "url_parse", "url_parse_instructions")
    if not os.access(program, os.X_OK):
        sys.exit(f"{program} not built (cmake --build {args.build} --target url_parse_instructions)")

    print("the mix, instructions per address")
    figures = {}
    for mode, label in [("ours", "web::Url::parse"), ("full", "full parser alone"),
                        ("glib", "g_uri_parse")]:
        total, addresses, _, parsed = count(program, mode)
        figures[mode] = total / addresses
        print(f"  {label:<18} {total / addresses:8.0f}   ({parsed} of {addresses} parsed)")
    print(f"  ours / g_uri_parse {figures['ours'] / figures['glib']:8.2f}")

    print("\nweb::Url::parse by kind of host")
    per_byte = {}
    for host_class in ["other", "ipv4", "ipv6", "idna"]:
        total, addresses, size, _ = count(program, "ours", host_class)
        per_byte[host_class] = total / size
        print(f"  {host_class:<6} {addresses:5} addresses {total / addresses:8.0f}/address "
              f"{total / size:6.1f}/byte  {per_byte[host_class] / per_byte['other']:5.2f}x other")


if __name__ == "__main__":
    main()
