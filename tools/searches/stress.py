#!/usr/bin/python3
"""Stress test: a program against a reference on generated tests of growing
size until they differ, then the smallest counterexample found.

  stress.py PROBLEM PROGRAM [--ref REF] [--mode "MODE name=value ..."]
            [--seeds K] [--max-size N] [--tries N] [--seconds S]
            [--jobs N] [--append] [--build DIR] [--package DIR]

The reference is tools/searches/README.md (Stress testing)."""
import argparse
import concurrent.futures
import itertools
import os
import sys
import tempfile
import time
import traceback

import cli
from cluster import judging
from sandbox import judge
from model import package
from prepare import prepare
from model import score
from model.verdict import Verdict
from searches import shrink

ROOT = cli.ROOT
# The exit status when no difference was found but the largest size was
# never tried: not the all-clear of 0.
NOT_COVERED = 3


class Comparison:
    """Runs the program and the reference on test bytes and says whether,
    and how, they differ."""

    def __init__(self, p, program, reference):
        self.p = p
        self.program = program
        self.reference = reference
        self.checker = p.checker

    def generate(self, args):
        return generate(self.p, args)

    def valid(self, data):
        return prepare.validate(self.p, data, [score.complete(self.p)]) is None

    def differ(self, data):
        """None when both end well and agree, else (reference run, program
        run, message)."""
        return judging.call(differ, self.p, self.program, self.reference, data)

    def generated_differ(self, args):
        """(the test the generator makes of args, differ's answer on it)."""
        data = self.generate(args)
        return data, self.differ(data)


def differ(p, program, reference, data):
    """Comparison.differ, run where the judging runs it."""
    with tempfile.TemporaryDirectory(prefix="stress.") as work:
        test = os.path.join(work, "test.in")
        with open(test, "wb") as f:
            f.write(data)
        ref = judge.execute(p.binary(reference), p.name, test, p.limits_for(reference))
        run = judge.execute(p.binary(program), p.name, test, p.limits_for(program))
        if ref.verdict != Verdict.OK:
            return ref, run, f"reference {reference}: {ref.verdict} {ref.message}"
        if run.verdict != Verdict.OK:
            return ref, run, f"{program}: {run.verdict} {run.message}"
        if run.output == ref.output:
            return None
        answer = os.path.join(work, "test.ans")
        with open(answer, "wb") as f:
            f.write(ref.output)
        try:
            ok, message = judge.check(p.checker, test, run.output, answer)
        except RuntimeError as e:
            raise package.checker_failure(
                p, e, f"the output of {program} on the input below",
                "\n" + show("input", data) + show(f"{program} wrote", run.output) +
                show(f"{reference} wrote", ref.output).rstrip("\n"))
        return None if ok else (ref, run, message)


def generate(p, args):
    return prepare.read_source(p, "generator " + " ".join(args), "stress")


def schedule(sizes, seeds, below):
    """(size, seed) in the order tried: every size once, smallest first and
    the largest included, then every size again with the next seed, so any
    budget that covers one pass reaches the largest size. Only sizes under
    below() (the smallest differing size found so far) are yielded."""
    for seed in range(1, seeds + 1):
        for size in sizes:
            if size < below():
                yield size, seed


class Coverage:
    """What a search tried: the largest size reached, and of how many."""

    def __init__(self, size_name, sizes):
        self.size_name = size_name
        self.sizes = sizes
        self.seeds = {}  # size: seeds tried

    def add(self, size):
        self.seeds[size] = self.seeds.get(size, 0) + 1

    def reached(self):
        return max(self.seeds, default=None)

    def complete(self):
        """Whether the largest size asked for was tried."""
        return bool(self.sizes) and self.reached() == self.sizes[-1]

    def text(self):
        def shown(size):
            return "none" if size is None else f"{self.size_name}={size}"
        counts = sorted(set(self.seeds.values())) or [0]
        seeds = "-".join(str(c) for c in (counts[0], counts[-1])[:1 if len(counts) == 1 else 2])
        return (f"largest size reached: {shown(self.reached())} of "
                f"{shown(self.sizes[-1] if self.sizes else None)} ({len(self.seeds)} of "
                f"{len(self.sizes)} sizes, {sum(self.seeds.values())} tests, "
                f"{seeds} seed{'' if counts[-1] == 1 else 's'} a size)")


def search(cmp, mode, sizes, seeds, tries, deadline, jobs, log):
    """((invocation, data, difference) of the difference at the smallest size
    found, or None; the Coverage). Tests run in batches of `jobs` in schedule
    order; once a size differs, only smaller sizes are tried, while the
    budget lasts."""
    size_name = cmp.p.stress_size
    coverage = Coverage(size_name, sizes)
    found = None
    plan = itertools.islice(
        schedule(sizes, seeds, lambda: found[0] if found else float("inf")), tries)

    def invocation(size, seed):
        return mode.split() + [f"{size_name}={size}", f"seed={seed}"]

    def one(item):
        if time.monotonic() > deadline:
            return None
        return cmp.generated_differ(invocation(*item))

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        while time.monotonic() <= deadline:
            batch = list(itertools.islice(plan, jobs))
            if not batch:
                break
            for (size, seed), r in zip(batch, pool.map(one, batch)):
                if r is None:
                    continue
                coverage.add(size)
                if r[1] and (found is None or size < found[0]):
                    found = (size, invocation(size, seed), *r)
                    log(f"difference at {size_name}={size} (seed {seed}); "
                        f"trying the smaller sizes")
                elif found:
                    continue
                elif seed == 1:
                    log(f"size {size_name}={size}: agrees")
                elif size == sizes[-1]:
                    log(f"seed {seed}: every size agrees")
    return (found[1:] if found else None), coverage


def show(label, data, limit=2000):
    text = data.decode(errors="replace") if data is not None else "(no output file)"
    if len(text) > limit:
        text = text[:limit] + f"... ({len(data)} bytes)"
    return f"{label}:\n{text}" + ("" if text.endswith("\n") else "\n(no newline at the end)\n")


def already_planned(p, args, data):
    """The plan's test that is this counterexample already, or None."""
    for t in p.tests:
        kind, *rest = t.source.split()
        if kind == "generator" and rest == args:
            return t
        if kind == "sample" and prepare.make_input(p, t) == data:
            return t
    return None


def append_to_plan(p, program, reference, args, original, data, size_text, found_by=None):
    groups = prepare.groups_of(p, data)
    plan = os.path.join(p.root, "tests.txt")
    note = f"# found by {found_by or f'stress: {program} against {reference}'}, {size_text}"
    if data == original:
        line = f"{','.join(groups)}  generator {' '.join(args)}"
    else:
        samples = os.path.join(p.root, "samples")
        os.makedirs(samples, exist_ok=True)
        k = 1
        while os.path.exists(os.path.join(samples, f"{program}-{k}.in")):
            k += 1
        name = f"{program}-{k}"
        with open(os.path.join(samples, name + ".in"), "wb") as f:
            f.write(data)
        note += f", shrunk from generator {' '.join(args)}"
        line = f"{','.join(groups)}  sample {name}"
    with open(plan) as f:
        text = f.read()
    with open(plan, "a") as f:
        if text and not text.endswith("\n"):
            f.write("\n")
        f.write(note + "\n" + line + "\n")
    return line


def _main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("problem")
    parser.add_argument("program")
    parser.add_argument("--ref", help="reference program (default: the main solution)")
    parser.add_argument("--mode", help="generator mode and arguments, without size and seed")
    parser.add_argument("--seeds", type=int, default=30, help="seeds per size")
    parser.add_argument("--max-size", type=int, help="largest size to try")
    parser.add_argument("--tries", type=int, default=3000, help="most tests to generate")
    parser.add_argument("--seconds", type=float, default=60,
                        help="time budget of the whole command, search and shrinking")
    cli.add_jobs(parser)
    parser.add_argument("--append", action="store_true",
                        help="add the counterexample to the problem's test plan")
    cli.add_common(parser, "build", "package")
    args = parser.parse_args()

    if args.problem not in package.problems(args.package):
        print(f"stress: no problem {args.problem} in {args.package}")
        return 2
    try:
        p = package.load(args.package, args.problem, os.path.abspath(args.build))
    except package.PackageError as e:
        print(f"stress: {e}")
        return 2
    if not p.stress_size:
        print(f"stress: {p.where('problem.txt')} has no 'stress-size' line")
        return 2
    reference = args.ref or p.main
    for prog in (args.program, reference):
        if not os.path.exists(p.binary(prog)):
            print(f"stress: {prog} is not built in {p.build}/bin")
            return 2
    mode = args.mode or p.stress_mode
    sizes = p.stress_sizes
    if args.max_size:
        sizes = [s for s in sizes if s <= args.max_size]
    jobs = args.jobs or os.cpu_count() or 2
    try:
        judging.current(jobs)
    except judging.JudgingError as e:
        print(f"stress: {e}")
        return 2
    cmp = Comparison(p, args.program, reference)
    start = time.monotonic()
    try:
        found, coverage = search(cmp, mode, sizes, args.seeds, args.tries,
                                 start + args.seconds, jobs, lambda text: print(text, flush=True))
    except package.PackageError as e:
        print(f"stress: {e}")
        return 2
    print(coverage.text())
    if not found:
        if not coverage.complete():
            print(f"stress: the budget ran out before the largest size "
                  f"({time.monotonic() - start:.0f} s, {args.tries} tests at most): raise "
                  f"--seconds or --tries, or lower --max-size")
            return NOT_COVERED
        print(f"no difference found between {args.program} and {reference} "
              f"({time.monotonic() - start:.0f} s)")
        return 0
    invocation, original, difference = found
    print(f"difference found: generator {' '.join(invocation)}")
    deadline = start + args.seconds
    try:
        data, difference = shrink.shrink(p, original, difference, cmp, jobs, deadline)
    except package.PackageError as e:
        print(f"stress: while shrinking, {e}")
        return 2
    ref, run, message = difference
    size_text = shrink.size(p, data)
    before = shrink.size(p, original)
    print(f"smallest counterexample found: {size_text}" +
          ("" if data == original else
           f" (shrunk from {before})" if before != size_text else " (values lowered)") +
          (f"; shrinking stopped at the budget of {args.seconds:g} s (raise --seconds to "
           f"shrink further)" if time.monotonic() > deadline else ""))
    print(show("input", data), end="")
    for name, r in ((reference, ref), (args.program, run)):
        if r.verdict == Verdict.OK:
            print(show(f"{name} wrote", r.output), end="")
        else:
            # The run's own message says whether there was an output file.
            print(f"{name} ended with {r.verdict}: {r.message}")
            if r.output:
                print(show(f"{name} wrote", r.output), end="")
    if ref.verdict == Verdict.OK and run.verdict == Verdict.OK:
        print(f"checker: {message}")
    if args.append:
        known = already_planned(p, invocation if data == original else None, data)
        if known:
            print(f"already in the plan at {p.where('tests.txt', known.line)} ({known.source})")
        else:
            line = append_to_plan(p, args.program, reference, invocation, original, data,
                                  size_text)
            print(f"added to {p.where('tests.txt')}: {line}")
    print(f"stress: {args.program} and {reference} differ on the test above")
    return 1


def main():
    # Exit status 1 says "a difference": a failure of the stress itself is
    # never taken for one.
    try:
        return _main()
    except Exception:
        traceback.print_exc()
        print("stress: failed (the error above)", flush=True)
        return 2


if __name__ == "__main__":
    sys.exit(main())
