"""The smallest proving sub-plan: a subset of each problem's test plan that
still proves everything the whole plan proves.

  tools/minimise.py [--problem NAME ...] [--build DIR] [--package DIR] [--jobs N]
              [--apply]

The reference is tools/matrix/README.md (What each test proves)."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import cli
from cluster import runcache
from matrix import killmatrix, runner
from model import package, score
from model.verdict import Verdict

ROOT, TOOLS = cli.ROOT, cli.TOOLS
REASON = "minimise: every need it meets is met by the tests kept"


def firm(run):
    """Whether a run's verdict holds on any machine: not a TL that passed
    at twice the limit (one a quieter machine may well judge OK)."""
    return not run.passed_at_double


def firmly(runs, numbers):
    """The tests of numbers whose run is firm, or all of them when none is:
    a need is met by a test whose verdict does not depend on the machine
    wherever the plan has one."""
    kept = {n for n in numbers if firm(runs[n])}
    return kept or set(numbers)


def needs(p, programs, results, build):
    """(description, set of test numbers) of everything the plan proves."""
    out = []
    for g in p.groups:
        out.append((f"group {g} keeps a test", {t.number for t in p.tests_in(g)}))
    for prog in programs:
        runs = results[prog]
        for g, expect in p.expectations[prog].items():
            for v in sorted(expect.required):
                out.append((f"{prog} is {v} on group {g}",
                            firmly(runs, {t.number for t in p.tests_in(g)
                                          if runs[t.number].verdict == v})))
        for g in p.groups:
            failing = firmly(runs, {t.number for t in score.tests_of(p, g)
                                    if runs[t.number].verdict != Verdict.OK})
            if failing:
                out.append((f"{prog} loses the points of {g}", failing))
    caught, _ = killmatrix.catches(p, programs, results, build)
    for (kind, name), tests in caught.items():
        if kind == "mutant":
            out.append((f"mutant {name} is killed", set(tests)))
    return out


def cover(p, wanted, cost):
    """A small set of test numbers meeting every need: the examples, then
    greedy choice, then removal passes."""
    chosen = {t.number for t in p.tests if t.example}
    open_needs = [s for _, s in wanted if not s & chosen]
    while open_needs:
        best = max((t.number for t in p.tests if t.number not in chosen),
                   key=lambda n: (sum(n in s for s in open_needs), -cost[n], -n))
        if not any(best in s for s in open_needs):
            break  # an unmet need: no test meets it on the whole plan either
        chosen.add(best)
        open_needs = [s for s in open_needs if best not in s]
    removed = True
    while removed:
        removed = False
        for n in sorted(chosen, key=lambda n: (-cost[n], -n)):
            if p.tests[n - 1].example:
                continue
            rest = chosen - {n}
            if all(s & rest for _, s in wanted if s & chosen):
                chosen = rest
                removed = True
    return chosen


def verify(p, kept, build, package_dir, jobs):
    """Runs the runner on a copy of the package whose plan holds only the
    kept tests; returns (whether every expectation holds, its output)."""
    with tempfile.TemporaryDirectory(prefix="minimise.") as work:
        pkg = os.path.join(work, "package", p.name)
        shutil.copytree(os.path.join(package_dir, p.name), pkg)
        os.symlink(p.programs_dir, os.path.join(work, p.name))
        write_plan(os.path.join(pkg, "tests.txt"), p, kept, comment=False)
        tmp_build = os.path.join(work, "build")
        os.makedirs(os.path.join(tmp_build, "package", p.name))
        os.makedirs(os.path.join(tmp_build, "cache"))
        for name in ("bin", "tools"):
            os.symlink(os.path.join(build, name), os.path.join(tmp_build, name))
        for name in ("generator", "validator") + (("checker",) if p.checker_source else ()):
            os.symlink(p.tool(name), os.path.join(tmp_build, "package", p.name, name))
        runs = os.path.join(build, "cache", "runs.json")
        if os.path.exists(runs):
            shutil.copy(runs, os.path.join(tmp_build, "cache", "runs.json"))
        done = subprocess.run([sys.executable, os.path.join(TOOLS, "runner.py"), "--build",
                               tmp_build, "--package", os.path.join(work, "package"),
                               "--problem", p.name, "--jobs", str(jobs)],
                              capture_output=True, text=True)
        return done.returncode == 0, done.stdout + done.stderr


def write_plan(path, p, kept, comment):
    """The plan with the lines of the tests not kept commented out (with
    the reason) or, for the verification's copy, dropped."""
    dropped = {t.line for t in p.tests if t.number not in kept}
    with open(path) as f:
        lines = f.readlines()
    out = []
    for number, line in enumerate(lines, 1):
        if number in dropped:
            if comment:
                out.append(f"# {REASON}: {line.rstrip()}\n")
            continue
        out.append(line)
    with open(path, "w") as f:
        f.writelines(out)


def minimise(p, programs, results, args, out):
    """Prints the sub-plan of one problem; returns whether the
    verification agrees."""
    cost = {t.number: sum(results[prog][t.number].cpu for prog in programs) for t in p.tests}
    wanted = needs(p, programs, results, args.build)
    unmet = [text for text, s in wanted if not s]
    kept = cover(p, wanted, cost)
    gone = [t for t in p.tests if t.number not in kept]
    size = {t.number: os.path.getsize(p.input_path(t)) for t in p.tests}
    total_cpu = sum(cost.values())
    saved_cpu = sum(cost[t.number] for t in gone)
    mutants = sum(text.startswith("mutant ") for text, _ in wanted)
    print(f"{p.name}: {len(kept)} of {len(p.tests)} tests prove every expectation and kill "
          f"the {mutants} mutants the whole plan kills", file=out)
    for text in unmet:
        print(f"  (no test of the whole plan meets: {text})", file=out)
    for t in gone:
        print(f"  can go: test {t.name} ({p.where('tests.txt', t.line)}: {t.source})", file=out)
    print(f"  saved: {len(gone)} tests, {sum(size[t.number] for t in gone):,} of "
          f"{sum(size.values()):,} input bytes, {saved_cpu:.1f} of {total_cpu:.1f} CPU seconds "
          f"of the matrix", file=out)
    ok, said = verify(p, kept, args.build, args.package, args.jobs)
    if ok:
        print("  verified: the runner on the kept tests alone says every expectation holds",
              file=out)
    else:
        print("  verification FAILED: the runner on the kept tests alone says\n" +
              "\n".join("    " + line for line in said.splitlines()), file=out)
    if ok and args.apply and gone:
        write_plan(os.path.join(p.root, "tests.txt"), p, kept, comment=True)
        print(f"  applied: {len(gone)} lines commented out in {p.where('tests.txt')}", file=out)
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--problem", action="append", default=[])
    cli.add_common(parser, "build", "package", "jobs")
    parser.add_argument("--apply", action="store_true",
                        help="comment the tests that can go out of tests.txt")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.package = os.path.abspath(args.package)
    args.jobs = args.jobs or os.cpu_count() or 2
    names = args.problem or package.problems(args.package)
    problems = []
    for name in names:
        try:
            problems.append(package.load(args.package, name, args.build))
        except package.PackageError as e:
            print(f"error: {e}")
            return 2
    cache = runcache.Cache(os.path.join(args.build, "cache", "runs.json"))
    with open(os.devnull, "w") as quiet:
        matrices, _ = runner.run_all(problems, args.jobs, cache, quiet)
    cache.save({m.p.name for m in matrices if not m.error})
    failed = False
    for m in matrices:
        if m.error:
            print(f"error: {m.error}")
            failed = True
            continue
        _, contradictions, _ = runner.assess_cells(m.p, m.programs, m.results)
        contradictions += score.check_scores(m.p, m.programs, m.results)[1]
        if contradictions:
            print(f"{m.p.name}: the whole plan contradicts its expectations; run make first")
            failed = True
            continue
        failed |= not minimise(m.p, m.programs, m.results, args, sys.stdout)
    return 1 if failed else 0
