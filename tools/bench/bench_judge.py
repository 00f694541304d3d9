#!/usr/bin/python3
"""The judge's own cost per run: a program that only writes a one-token
output file, started bare from Python and judged, the same number of times.

  bench_judge.py [--build DIR] [--runs N] [--markdown FILE]

With --markdown the table is appended to FILE as its own section."""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import cli
from sandbox import judge
from model import package
from model.verdict import Verdict

ROOT = cli.ROOT


def per_run(runs, one):
    """Median and mean wall time of one call in ms, and the judge's own CPU
    time per call in ms (the run's processes excluded)."""
    walls = []
    start = os.times()
    for _ in range(runs):
        t = time.perf_counter()
        one()
        walls.append(time.perf_counter() - t)
    end = os.times()
    own = (end.user - start.user) + (end.system - start.system)
    return statistics.median(walls) * 1000, statistics.mean(walls) * 1000, own / runs * 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    cli.add_build(parser)
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--markdown", help="append the table to this file")
    args = parser.parse_args()
    binary = os.path.join(os.path.abspath(args.build), "floors", "floor_empty")
    limits = judge.Limits()
    with tempfile.TemporaryDirectory(prefix="bench.") as work:
        test = os.path.join(work, "empty.in")
        with open(test, "w") as f:
            f.write("1 1\n")

        def bare():
            subprocess.run([binary], cwd=work, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, check=True)

        def judged():
            run = judge.execute(binary, "empty", test, limits)
            if run.verdict != Verdict.OK:
                raise RuntimeError(f"floor_empty: {run.verdict} {run.message}")

        rows = []
        for name, one in (("started bare (subprocess.run)", bare),
                          ("judged (judge.execute)", judged)):
            median, mean, own = per_run(args.runs, one)
            rows.append([name, str(args.runs), f"{median:.2f}", f"{mean:.2f}", f"{own:.2f}"])
    header = ["run of floor_empty", "runs", "median ms", "mean ms", "judge CPU ms"]
    title = f"Cost of the judge per run ({judge.sandbox()})"
    print(f"{title}\n{package.table(header, rows, False)}\n")
    if args.markdown:
        with open(args.markdown, "a") as f:
            f.write(f"## {title}\n\n{package.table(header, rows, True)}\n\n")
        print(f"appended to {args.markdown}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
