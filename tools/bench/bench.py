#!/usr/bin/python3
"""Benchmarks: every full solution on the largest tests of its problem
against its I/O floor (a program with the same input and output calls and
no work), and the growth of the slow solutions.

  bench.py [--build DIR] [--problem NAME ...] [--runs N] [--markdown FILE]

A problem's largest tests and its programs with their floors are declared
in its problem.txt (`bench-test`, `bench-floor`); the floors are built from
package/<problem>/floors/.

Runs one at a time, solution and floor interleaved, and reports medians, so
drift of the machine cancels. Growth is measured in instructions (callgrind)
when valgrind is there, else in CPU time, net of a run on a trivial input."""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

import cli
from sandbox import judge
from model import hooks
from model import package
from model.verdict import Verdict
from prepare import prepare

ROOT = cli.ROOT

def growth_plan(problems):
    """(program, problem, [(size, generator arguments or text)], step,
    expected ratio per step, trivial input) of every problem whose hooks
    give a growth plan."""
    plan = []
    for problem in problems:
        found = hooks.of_folder(os.path.join(package.PACKAGE_DIR, problem))
        for program, sizes, step, expected in getattr(found, "growth_plan", list)():
            plan.append((program, problem, sizes, step, expected, found.TRIVIAL_INPUT))
    return plan


def make_test(build, problem, how, path):
    """Writes the test described by how: literal text after "=", else a source of the
    plan ("generator ARGS", "sample NAME"); bare generator arguments are
    taken as "generator ARGS"."""
    if how.startswith("="):
        data = how[1:].encode()
    else:
        p = package.load(package.PACKAGE_DIR, problem, build)
        source = how if how.split()[0] in ("generator", "sample") else "generator " + how
        data = prepare.read_source(p, source, f"benchmark test of {problem}")
    with open(path, "wb") as f:
        f.write(data)


def measure(binary, problem, test, runs_of, limits):
    run = judge.execute(binary, problem, test, limits)
    if run.verdict != Verdict.OK:
        raise RuntimeError(f"{os.path.basename(binary)} on {test}: {run.verdict} {run.message}")
    runs_of.append(run)


def median(runs, key):
    return statistics.median(getattr(r, key) for r in runs)


def full_solutions(build, work, runs, limits, log, problems):
    times, floors = [], []
    for problem in problems:
        p = package.load(package.PACKAGE_DIR, problem, build)
        for name, spec in p.bench_tests:
            test = os.path.join(work, f"{problem}-{name}.in")
            make_test(build, problem, spec, test)
            for program, floor in p.floors.items():
                solution_runs, floor_runs = [], []
                for _ in range(runs):
                    measure(os.path.join(build, "floors", floor), problem, test, floor_runs,
                            limits)
                    measure(p.binary(program), problem, test, solution_runs, limits)
                wall, cpu = median(solution_runs, "wall"), median(solution_runs, "cpu")
                floor_wall, floor_cpu = median(floor_runs, "wall"), median(floor_runs, "cpu")
                times.append([program, f"{problem} {name}", f"{wall * 1000:.1f}",
                              f"{cpu * 1000:.1f}",
                              f"{median(solution_runs, 'rss_kb') / 1024:.1f}"])
                # A floor is C++: against it, a Python program's ratio would
                # be its interpreter's start-up, not its work.
                compared = p.language(program) == "cpp"
                floors.append([program, f"{problem} {name}", floor,
                               f"{floor_wall * 1000:.1f}", f"{floor_cpu * 1000:.1f}",
                               f"{wall / floor_wall:.2f}" if compared else "-",
                               f"{cpu / max(floor_cpu, 1e-4):.2f}" if compared else "-"])
                log(f"  {program} on {problem} {name}: " +
                    (f"{wall / floor_wall:.2f} x floor" if compared else
                     "a Python program, not compared with its C++ floor"))
    return ((["program", "test", "wall ms", "CPU ms", "peak MiB"], times),
            (["program", "test", "floor", "floor wall ms", "floor CPU ms", "wall ratio",
              "CPU ratio"], floors))


def instructions(binary, problem, test):
    """Instructions executed by one run, counted by callgrind."""
    base = tempfile.mkdtemp(prefix="bench.")
    try:
        shutil.copyfile(test, os.path.join(base, problem + ".in"))
        done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                               os.path.abspath(binary)], cwd=base, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
        found = re.search(rb"Collected : (\d+)", done.stderr)
        if not found:
            raise RuntimeError(f"callgrind gave no count for {binary}")
        return int(found.group(1))
    finally:
        shutil.rmtree(base, ignore_errors=True)


def growth(build, work, runs, limits, log, problems):
    counting = shutil.which("valgrind") is not None
    unit = "instructions" if counting else "CPU s"
    rows = []
    for program, problem, sizes, step, expected, trivial_input in growth_plan(problems):
        binary = package.load(package.PACKAGE_DIR, problem, build).binary(program)
        trivial = os.path.join(work, f"{program}-trivial.in")
        with open(trivial, "w") as f:
            f.write(trivial_input)

        def cost(test):
            if counting:
                return instructions(binary, problem, test)
            runs_of = []
            for _ in range(runs):
                measure(binary, problem, test, runs_of, limits)
            return median(runs_of, "cpu")

        base = cost(trivial)
        previous = None
        for size, spec in sizes:
            test = os.path.join(work, f"{program}-{size}.in")
            make_test(build, problem, spec, test)
            runs_of = []
            for _ in range(runs):
                measure(binary, problem, test, runs_of, limits)
            net = max(cost(test) - base, 1)
            ratio = f"{net / previous:.2f}" if previous else "-"
            rows.append([program, str(size), f"{median(runs_of, 'cpu') * 1000:.1f}",
                         f"{net:.0f}" if counting else f"{net * 1000:.2f} ms", ratio,
                         f"{expected} per {step}"])
            previous = net
            log(f"  {program} at {size}: ratio {ratio}")
    header = ["program", "size", "CPU ms", f"net {unit}", "measured ratio", "expected"]
    return header, rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    cli.add_build(parser)
    parser.add_argument("--problem", action="append",
                        help="benchmark this problem only (repeatable; default all)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each program per test")
    parser.add_argument("--markdown", help="also write the tables as Markdown to this file")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    try:
        problems = package.chosen(package.PACKAGE_DIR, args.problem)
    except package.PackageError as e:
        parser.error(str(e))
    limits = judge.Limits(cpu=60, memory_mb=4096)
    log = lambda text: print(text, file=sys.stderr, flush=True)
    with tempfile.TemporaryDirectory(prefix="bench.") as work:
        log("full solutions against their floors")
        times, floors = full_solutions(build, work, args.runs, limits, log, problems)
        log("growth of the slow solutions")
        grown = growth(build, work, max(1, args.runs // 2), limits, log, problems)
    sections = [(f"Full solutions on the largest tests (medians of {args.runs} runs)", times,
                 "no full solution has a 'bench-floor' line"),
                ("Against the I/O floor (same input and output calls, no work; runs "
                 "interleaved; a Python program's ratios are left out, its floor being "
                 "C++)", floors, "no full solution has a 'bench-floor' line"),
                ("Growth of the slow solutions (net of a run on a trivial input)", grown,
                 "none: no problem's hooks.py gives a growth_plan")]
    for title, (header, rows), empty in sections:
        print(f"{title}\n{package.table(header, rows, False) if rows else empty}\n")
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write("# Benchmarks\n\n")
            for title, (header, rows), empty in sections:
                f.write(f"## {title}\n\n{package.table(header, rows, True) if rows else empty}"
                        f"\n\n")
        print(f"written to {args.markdown}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
