#!/usr/bin/python3
"""The verdict matrix's wall time against its floor: every run made again
(--fresh) from the generated tests, with all cores and with two workers.
The floor is the programs' CPU time divided by the workers plus the longest
run: no runner can finish sooner. Also the matrix with nothing to run (every
result cached).

  bench_matrix.py [--build DIR] [--markdown FILE] [--append] [--jobs N ...]"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

import cli

ROOT = cli.ROOT


def matrix(build, *extra):
    """(wall seconds of the whole runner process, its statistics)"""
    with tempfile.TemporaryDirectory() as work:
        stats = os.path.join(work, "stats.json")
        start = time.monotonic()
        done = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "runner.py"),
                               "--build", build, "--stats", stats, *extra],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        wall = time.monotonic() - start
        if done.returncode not in (0, 1) or not os.path.exists(stats):
            raise SystemExit(f"runner failed: {done.stderr.decode(errors='replace')}")
        with open(stats) as f:
            return wall, json.load(f)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    cli.add_build(parser)
    parser.add_argument("--markdown")
    parser.add_argument("--append", action="store_true", help="append to the Markdown file")
    parser.add_argument("--jobs", type=int, action="append",
                        help="workers to measure with (default: all cores, then 2)")
    args = parser.parse_args()
    cores = os.cpu_count() or 2
    jobs_list = args.jobs or [cores, 2]
    matrix(args.build, "--jobs", str(cores))   # the tests made, the cache filled
    rows = []
    for jobs in jobs_list:
        load = os.getloadavg()[0]
        wall, s = matrix(args.build, "--jobs", str(jobs), "--fresh")
        floor = s["cpu"] / jobs + s["longest"]
        rows.append([f"{jobs}", f"{s['runs']}", f"{s['cpu']:.1f}", f"{s['longest']:.2f}",
                     f"{floor:.1f}", f"{wall:.1f}", f"{wall / floor:.2f}", f"{load:.1f}"])
        print(f"jobs {jobs}: {s['runs']} runs, {s['cpu']:.1f} s of program CPU, longest "
              f"{s['longest']:.2f} s; floor {floor:.1f} s, wall {wall:.1f} s, "
              f"ratio {wall / floor:.2f}", flush=True)
    cached, s = matrix(args.build, "--jobs", str(cores))
    made = sum(len(v) for v in s["executed"].values())
    print(f"nothing changed: {cached:.2f} s, {made} runs made again (near the limit)")
    header = ["workers", "runs", "program CPU s", "longest run s", "floor s", "wall s",
              "wall / floor", "load before"]
    from model import package
    text = (f"## Verdict matrix against its floor\n\n"
            f"Every run made again from the generated tests on this machine "
            f"({cores} cores, shared with whatever else runs); the floor is the programs' "
            f"CPU time divided by the workers plus the longest run. Programs that may be TL "
            f"run to twice the limit. The load before is the machine's one-minute load "
            f"average as the measurement started: above the number of cores, every run "
            f"shares its core and the ratio says more about the machine than the runner."
            f"\n\n" + package.table(header, rows, True) +
            f"\n\nWith nothing changed (every result cached): {cached:.2f} s for the runner, "
            f"{made} of {s['runs']} runs made again because their time lies within "
            f"a factor 1.5 of the limit.\n")
    if args.markdown:
        with open(args.markdown, "a" if args.append else "w") as f:
            f.write(("\n" if args.append else "") + text)
        print(f"written to {args.markdown}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
