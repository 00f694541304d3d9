#!/usr/bin/env python3
"""Benchmarks: every full solution on the largest tests of its problem
against its I/O floor (a program with the same input and output calls and
no work), and the growth of the slow solutions.

  bench.py [--build DIR] [--runs N] [--markdown FILE]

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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import judge  # noqa: E402
import package  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Full solutions and the floor with their I/O calls.
FULL = {
    "lamps": [("lamps_ref", "floor_lamps_stream"), ("lamps_ref_wa", "floor_lamps_stream"),
              ("lamps_reroot64", "floor_lamps_cout"), ("lamps_reroot32", "floor_lamps_cout"),
              ("lamps_reroot32_incl", "floor_lamps_cout"),
              ("lamps_reroot32_incl_norm", "floor_lamps_cout"),
              ("lamps_alt", "floor_lamps_trace")],
    "arithnumbers": [("arithnumbers_full", "floor_strings_stream"),
                     ("arithnumbers_full_trim", "floor_strings_stream"),
                     ("arithnumbers_alt", "floor_strings_scanf")],
    "divisible": [("divisible_enum", "floor_divisible_stream"),
                  ("divisible_alt", "floor_divisible_scanf")],
    "pairs": [("pairs_formula", "floor_pairs_stream"), ("pairs_alt", "floor_pairs_stream")],
}

# The largest tests: (name, generator arguments or literal text).
LARGEST = {
    "lamps": [("path", "path n=100000 segs=balanced width=1 seed=1"),
              ("star", "star n=100000 segs=balanced width=1 seed=2"),
              ("caterpillar", "caterpillar n=100000 segs=balanced width=1 seed=3"),
              ("random", "random n=100000 segs=balanced width=1 seed=4")],
    "arithnumbers": [("random", "random len=100009 minlen=100009 seed=1"),
                     ("power", "power k=100008")],
    "divisible": [("random", "random len=100009 seed=1"),
                  ("two removed", "random len=100007 set=258 res=1 seed=2")],
    "pairs": [("10^18", "=1000000000000000000 1000000000000000000\n")],
}

# Growth: program, problem, [(size, generator arguments or text)], step,
# expected ratio per step.
def growth_plan():
    tree = lambda n: f"random n={n} max=3 segs=balanced width=1 seed=5"
    exp_tree = lambda n: f"random n={n} max=1 segs=balanced seed=5"
    return [
        ("lamps_ref_n2", "lamps", [(n, tree(n)) for n in (250, 500, 1000, 2000)], "doubling", 4),
        ("lamps_ref_exp", "lamps", [(n, exp_tree(n)) for n in range(10, 16)], "added vertex", 2),
        ("pairs_n2", "pairs", [(n, f"={n} {n + 1}\n") for n in (2000, 4000, 8000, 16000)],
         "doubling", 4),
        ("pairs_linear", "pairs",
         [(n, f"={n} {n + 1}\n") for n in (1000000, 2000000, 4000000, 8000000)], "doubling", 2),
    ]


TRIVIAL = {"lamps": "1\n0 0\n", "pairs": "1 1\n"}


def make_test(build, problem, spec, path):
    """Writes the test of spec: literal text after "=", else generator
    arguments."""
    if spec.startswith("="):
        data = spec[1:].encode()
    else:
        p = package.load(os.path.join(ROOT, "package"), problem, build)
        data = package.make_input(p, package.Test(0, [], "generator " + spec, 0))
    with open(path, "wb") as f:
        f.write(data)


def measure(binary, problem, test, runs_of, limits):
    run = judge.execute(binary, problem, test, limits)
    if run.verdict != "OK":
        raise RuntimeError(f"{os.path.basename(binary)} on {test}: {run.verdict} {run.message}")
    runs_of.append(run)


def median(runs, key):
    return statistics.median(getattr(r, key) for r in runs)


def full_solutions(build, work, runs, limits, log):
    times, floors = [], []
    for problem, pairs in FULL.items():
        for name, spec in LARGEST[problem]:
            test = os.path.join(work, f"{problem}-{name}.in")
            make_test(build, problem, spec, test)
            for program, floor in pairs:
                solution_runs, floor_runs = [], []
                for _ in range(runs):
                    measure(os.path.join(build, "floors", floor), problem, test, floor_runs,
                            limits)
                    measure(os.path.join(build, "bin", program), problem, test, solution_runs,
                            limits)
                wall, cpu = median(solution_runs, "wall"), median(solution_runs, "cpu")
                floor_wall, floor_cpu = median(floor_runs, "wall"), median(floor_runs, "cpu")
                times.append([program, f"{problem} {name}", f"{wall * 1000:.1f}",
                              f"{cpu * 1000:.1f}",
                              f"{median(solution_runs, 'rss_kb') / 1024:.1f}"])
                floors.append([program, f"{problem} {name}", floor,
                               f"{floor_wall * 1000:.1f}", f"{floor_cpu * 1000:.1f}",
                               f"{wall / floor_wall:.2f}", f"{cpu / max(floor_cpu, 1e-4):.2f}"])
                log(f"  {program} on {problem} {name}: {wall / floor_wall:.2f} x floor")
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


def growth(build, work, runs, limits, log):
    counting = shutil.which("valgrind") is not None
    unit = "instructions" if counting else "CPU s"
    rows = []
    for program, problem, sizes, step, expected in growth_plan():
        binary = os.path.join(build, "bin", program)
        trivial = os.path.join(work, f"{program}-trivial.in")
        with open(trivial, "w") as f:
            f.write(TRIVIAL[problem])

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
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=5, help="runs of each program per test")
    parser.add_argument("--markdown", help="also write the tables as Markdown to this file")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    limits = judge.Limits(cpu=60, memory_mb=4096)
    log = lambda text: print(text, file=sys.stderr, flush=True)
    with tempfile.TemporaryDirectory(prefix="bench.") as work:
        log("full solutions against their floors")
        times, floors = full_solutions(build, work, args.runs, limits, log)
        log("growth of the slow solutions")
        grown = growth(build, work, max(1, args.runs // 2), limits, log)
    sections = [(f"Full solutions on the largest tests (medians of {args.runs} runs)", times),
                ("Against the I/O floor (same input and output calls, no work; runs "
                 "interleaved)", floors),
                ("Growth of the slow solutions (net of a run on a trivial input)", grown)]
    for title, (header, rows) in sections:
        print(f"{title}\n{package.table(header, rows, False)}\n")
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write("# Benchmarks\n\n")
            for title, (header, rows) in sections:
                f.write(f"## {title}\n\n{package.table(header, rows, True)}\n\n")
        print(f"written to {args.markdown}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
