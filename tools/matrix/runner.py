#!/usr/bin/python3
"""The verdict matrix: every built program of every problem on every test of
the problem's package, judged under the problem's limits, against the
expected verdicts.

  runner.py [--build DIR] [--package DIR] [--problem NAME ...] [--program NAME ...]
            [--markdown FILE] [--report FILE] [--html FILE] [--stats FILE] [--jobs N]
            [--fresh]
  runner.py judge --problem NAME --program PROGRAM --input FILE --answer FILE
            [--time S] [--memory MIB]

All problems share one pool of workers: one problem's tests are made while
another's programs run, the longest runs first, each run judged through
cluster/judging.py (this machine's judging processes, or a cluster). Every
result is cached under the build folder (see cluster/runcache.py); --fresh runs
everything again.
--program judges only the programs named (and each problem's main
solution), and holds only them to their expectations.

Exits 1 when a test fails validation, a main solution fails, or a verdict
contradicts the expectations; 0 otherwise. `judge` prints the verdict, its
message, the CPU time and the peak memory of one run under the problem's
limits (unless given), and exits 0 on OK, 1 on any other verdict; PROGRAM
is a program's name (built in BUILD/bin) or a path."""
import argparse
import collections
import concurrent.futures
import dataclasses
import json
import os
import subprocess
import sys
import threading
import time

import cli
from sandbox import judge
from exports import limits
from matrix import coverage, killmatrix
from model import package
from cluster import runcache
from cluster import judging as judging_
from cluster.local import Pool
from prepare import prepare
from model import hooks, score
from prepare import selftests
from model import timing
from model.run import Limits
from model.verdict import Verdict
from matrix.tables import cell_text, peak, recommend, smallest_failures, test_rows

ROOT = cli.ROOT
SAFETY = timing.SAFETY
MARGIN = timing.MARGIN


class Progress:
    """One line, redrawn in place, only when standard output is a terminal:
    runs done of all, per problem, and the time left at the rate so far."""

    def __init__(self, out):
        self.out = out
        self.live = out.isatty()
        self.lock = threading.Lock()
        self.counts = {}     # problem -> [done, total]
        self.start = self.drawn = time.monotonic()
        self.shown = False

    def add(self, problem, total, done):
        with self.lock:
            self.counts[problem] = [done, total]
        self.draw()

    def tick(self, problem):
        with self.lock:
            self.counts[problem][0] += 1
            due = time.monotonic() - self.drawn > 0.1
        if due:
            self.draw()

    def log(self, text):
        with self.lock:
            self._clear()
            print(text, file=self.out, flush=True)

    def draw(self):
        if not self.live:
            return
        with self.lock:
            done = sum(c[0] for c in self.counts.values())
            total = sum(c[1] for c in self.counts.values())
            if not total:
                return
            parts = [f"{name} {d}/{t}" for name, (d, t) in self.counts.items()]
            elapsed = time.monotonic() - self.start
            left = f", {elapsed * (total - done) / done:.0f} s left" if done else ""
            self.out.write(f"\r\033[Kruns {done}/{total}{left}: {', '.join(parts)}")
            self.out.flush()
            self.shown = True
            self.drawn = time.monotonic()

    def finish(self):
        with self.lock:
            self._clear()

    def _clear(self):
        if self.shown:
            self.out.write("\r\033[K")
            self.out.flush()
            self.shown = False


# Compiles a Python source without running it: file:line of a syntax error.
COMPILE = """import sys
try:
    compile(open(sys.argv[1], "rb").read(), sys.argv[2], "exec")
except SyntaxError as e:
    print(f"{e.filename}:{e.lineno}: {type(e).__name__}: {e.msg}")
    sys.exit(1)
"""


def python_errors(p, programs):
    """What stops the Python programs among programs from compiling, with
    the interpreter the judge runs them with: one 'file:line: error' each,
    found before any of them is judged, as a C++ program's errors stop the
    build."""
    errors = []
    for prog in p.programs():
        if prog.language == package.PYTHON and prog.name in programs:
            done = subprocess.run(judge.PYTHON + ["-c", COMPILE, prog.source,
                                                  package.shown(prog.source)],
                                  capture_output=True, text=True, timeout=120)
            if done.returncode != 0:
                said = done.stdout.strip() or done.stderr.strip()
                errors.append(f"{said} (the Python program {prog.name} does not compile)")
    return errors


class Matrix:
    """One problem's part of the work: its tests, then its runs."""

    def __init__(self, p, pool, cache, digest, progress, jobs, judging, only=None):
        self.p, self.pool, self.cache, self.digest = p, pool, cache, digest
        self.judging = judging
        self.only = only         # the programs to judge (with the main), or None for all
        self.progress, self.jobs = progress, jobs
        self.programs, self.missing = [], []
        self.results = collections.defaultdict(dict)
        self.executed = []       # (program, test number) of the runs made now
        self.error = None
        self.cpu = 0.0           # CPU seconds of the runs made now
        self.longest = 0.0       # wall seconds of the longest of them
        self.started = self.ended = None

    def work(self):
        try:
            self._work()
        except package.PackageError as e:
            self.error = str(e)
            self.progress.add(self.p.name, 0, 0)
        except Exception as e:  # a tool that failed: reported with the problem's matrix
            self.error = f"{self.p.name}: {type(e).__name__}: {e}"
            self.progress.add(self.p.name, 0, 0)

    def _work(self):
        p = self.p
        unreadable = python_errors(p, [prog for prog in p.built_programs()
                                       if self.only is None or prog in self.only or
                                       prog == p.main])
        if unreadable:
            raise package.PackageError("\n".join(unreadable))
        selftests.run(p, self.progress.log)
        prepare.prepare(p, self.jobs, self.progress.log, self.pool)
        self.programs = [prog for prog in p.built_programs()
                         if self.only is None or prog in self.only or prog == p.main]
        unknown = [prog for prog in self.programs if prog not in p.expectations]
        if unknown:
            raise package.PackageError(
                f"{p.where('verdicts.txt')}: no expected verdicts for the built "
                f"{', '.join(unknown)}: add a line per group, '{package.VERDICT_LINE}' "
                f"(e.g. '{unknown[0]} * OK - why it is right', * for every group), and "
                f"'{unknown[0]} score N'")
        self.missing = sorted(prog for prog in set(p.expectations) - set(self.programs)
                              if self.only is None or prog in self.only)
        checker = p.checker
        pending = []
        # A run's key carries the sandbox mode of the machine that made it:
        # a cached run stands for a new one only when made in a mode that
        # one of the judging machines has.
        modes = self.judging.modes()
        for prog in self.programs:
            extended = p.may_time_out(prog)
            for t in p.tests:
                keys = {mode: runcache.cell_key(self.digest, p, prog, t, mode) for mode in modes}
                run = next(filter(None, (self.cache.get(key, p.limits_for(prog))
                                         for key in keys.values())), None)
                if run is not None:
                    self.results[prog][t.number] = run
                else:
                    pending.append((prog, t, keys, extended))
        self.progress.add(p.name, len(self.programs) * len(p.tests),
                          len(self.programs) * len(p.tests) - len(pending))
        self.started = time.monotonic()
        futures = {}
        for prog, t, keys, extended in pending:
            name = f"{p.name}/{prog}/{t.name}"
            cost = self.cache.estimate(name)
            if cost is None:  # never measured: the ones that may run long first
                cost = (p.time_limit(prog) if extended else 0) + \
                    os.path.getsize(p.input_path(t)) * 1e-9
            future = self.judging.submit(judge.judge_one, p, prog, t, checker, extended,
                                         cost=cost)
            future.add_done_callback(lambda _: self.progress.tick(p.name))
            futures[future] = (prog, t, keys, extended, name)
        # Each result is kept as it arrives; a run that failed fails the
        # matrix once every other run has come back.
        failure = None
        for future in concurrent.futures.as_completed(futures):
            prog, t, keys, extended, name = futures[future]
            try:
                run, cpu_limit = future.result()
            except Exception as e:
                failure = failure or e
                continue
            mode = getattr(future, "mode", None)
            key = keys[mode] if mode in keys else runcache.cell_key(self.digest, p, prog, t, mode)
            self.cache.put(key, p.name, name, run, cpu_limit)
            self.results[prog][t.number] = run
            self.executed.append((prog, t.number))
            self.cpu += run.cpu
            self.longest = max(self.longest, run.wall)
        self.ended = time.monotonic()
        if failure is not None:
            raise failure


def assess_cells(p, programs, results):
    """Cells, contradictions and margin warnings of the matrix."""
    cells = {}            # (program, group) -> (counts, contradicted)
    contradictions = []   # (program, text, [test numbers])
    warnings = []
    for prog in programs:
        cells_of = p.expectations[prog]
        for group in p.groups + ["any"]:
            tests = p.tests_in(group)
            counts = collections.Counter(results[prog][t.number].verdict for t in tests)
            expect = cells_of.get(group)
            bad = False
            if expect:
                wrong = [t.number for t in tests
                         if results[prog][t.number].verdict not in expect.permitted]
                if wrong:
                    bad = True
                    contradictions.append((prog, f"group {group} permits "
                                           f"{'/'.join(sorted(expect.permitted))} "
                                           f"({written_at(p, expect)}{expect.reason})", wrong))
                for v in sorted(expect.required - set(counts)):
                    bad = True
                    contradictions.append((prog, f"group {group} requires {v} on some test "
                                           f"({written_at(p, expect)}{expect.reason}); none of "
                                           f"{len(tests)} tests gave it", []))
                if expect.permitted == {Verdict.OK}:
                    limit = p.time_limit(prog)
                    slow = [t for t in tests if results[prog][t.number].cpu > limit / 2]
                    for t in slow:
                        warnings.append(f"{p.name}: {prog} is expected OK on group {group} but "
                                        f"takes {results[prog][t.number].cpu:.2f} s on test "
                                        f"{t.name}, over half the limit of {limit:g} s")
            cells[(prog, group)] = (counts, bad)
    return cells, contradictions, warnings


def written_at(p, expect):
    """Where an expectation is written, before its reason."""
    return f"{p.where('verdicts.txt', expect.line)}: " if p.root else ""


def review(p, programs, results, digest):
    """Warnings on the limits and the tests: a limit below the recommended
    one, a verdict that changes within MARGIN of the limit, a program
    required to be TL that passes at twice the limit, identical inputs."""
    warnings = []
    limit = p.limits.cpu
    rec = recommend(p, programs, results)
    if rec and rec[0] > limit:
        factor = p.time_limit(rec[2]) / limit
        scaled = f" / {factor:g}, its time factor" if factor != 1 else ""
        warnings.append(f"{p.name}: the time limit of {limit:g} s is below the recommended "
                        f"{rec[0]:g} s ({SAFETY:g} x {rec[1] * factor:.2f} s{scaled}, {rec[2]} "
                        f"on test {rec[3].name})")
    for prog in programs:
        runs = [(t, results[prog][t.number]) for t in p.tests]
        limit = p.time_limit(prog)
        if p.expected_ok(prog):
            near = [(t, r) for t, r in runs
                    if r.verdict == Verdict.OK and timing.near_limit(r.cpu, limit)]
            if near:
                t, r = max(near, key=lambda x: x[1].cpu)
                warnings.append(f"{p.name}: {prog} would be TL at {limit / MARGIN:.2f} s, "
                                f"within {MARGIN:g} of the limit ({r.cpu:.2f} s on test "
                                f"{t.name}): raise the time limit, or make {prog} faster, "
                                f"so that a loaded machine does not fail it")
        required = set().union(*(e.required for e in p.expectations.get(prog, {}).values()))
        if Verdict.TL in required:
            passing = [t.name for t, r in runs if r.passed_at_double]
            if passing:
                warnings.append(f"{p.name}: {prog} is required to be TL but passes at twice the "
                                f"limit on test{'s' if len(passing) > 1 else ''} "
                                f"{', '.join(passing)}: its TL depends on the machine; add "
                                f"a test it takes well over {SAFETY:g} x the limit on (a "
                                f"larger one, or one on its slow case), or lower the limit")
    seen = {}
    for t in p.tests:
        d = digest(p.input_path(t))
        if d in seen:
            warnings.append(f"{p.name}: tests {seen[d].name} and {t.name} have identical "
                            f"inputs ({seen[d].source}; {t.source})")
        else:
            seen[d] = t
    return warnings


def legend():
    """What the terminal matrix's cells say, printed once under it."""
    return "\n".join([
        "How to read a matrix: a cell holds the verdicts of the program on the group's tests",
        "with their counts, then the most CPU time and memory of any of them:",
        "\"OK 21 WA 2 (0.21 s 169 MiB)\" is 21 tests OK and 2 WA, the slowest taking 0.21 s",
        "of CPU and the largest 169 MiB at its peak. A program that verdicts.txt permits TL on",
        f"some group runs to {SAFETY:g} x the time limit, so its TL cells show times up to",
        f"{SAFETY:g} x the limit (TL past the limit itself). A score counts a group's points when",
        "every test of the group is OK, and the last group's only when every test is. ! marks",
        "a cell, row or score that contradicts the expectations in verdicts.txt.",
    ])


def render(p, programs, results, cells, contradictions, warnings, markdown=False,
           scores=None):
    lines = []
    sizes = ", ".join(f"{g} {len(p.tests_in(g))}" for g in p.groups)
    factors = "".join(f" ({language} x{factor:g})" for language, factor in
                      sorted(p.time_factors.items()))
    title = (f"{p.name}: {len(p.tests)} tests ({sizes}); limits {p.limits.cpu:g} s CPU"
             f"{factors}, {p.limits.memory_mb} MiB; main solution {p.main}")
    rec = recommend(p, programs, results)
    if rec:
        title += f"; recommended time limit {rec[0]:g} s"
    header = ["program"] + p.groups + (["score"] if scores else [])
    rows = []
    for prog in programs:
        row = [prog + (" !" if (prog, "any") in cells and cells[(prog, "any")][1] else "")]
        for g in p.groups:
            counts, bad = cells[(prog, g)]
            stats = peak([results[prog][t.number] for t in p.tests_in(g)])
            row.append(cell_text(counts) + (" !" if bad else "") + (f" ({stats})" if stats else ""))
        if scores:
            bad = not p.scores[prog].low <= scores[prog] <= p.scores[prog].high
            row.append(f"{scores[prog]}" + (" !" if bad else ""))
        rows.append(row)
    if markdown:
        rows = [[c.replace("!", "**!**") for c in row] for row in rows]
        lines.append(f"## {p.name}\n\n{title}\n")
        lines.append(package.table(header, rows, True) + "\n")
    else:
        lines.append(title)
        lines.append(package.table(header, rows, False))
    if contradictions:
        lines.append(("### " if markdown else "") + "Contradicted expectations" +
                     ("\n" if markdown else ":"))
        for prog, text, numbers in contradictions:
            lines.append(f"- {prog}: {text}")
            for n in numbers:
                run = results[prog][n]
                t = p.tests[n - 1]
                lines.append(f"    test {t.name} ({t.source}): "
                             f"{run.verdict} {run.message}; "
                             f"{run.cpu:.2f} s, {run.rss_kb / 1024:.0f} MiB")
        if markdown:
            lines.append("")
    for w in warnings:
        lines.append(("- " if markdown else "warning: ") + w)
    return "\n".join(lines)


def test_table(p, programs, results):
    header, rows = test_rows(p, programs, results)
    return (f"### Tests ({p.name})\n\nEach program's verdict and CPU seconds.\n\n" +
            package.table(header, [[c.replace("|", "\\|") for c in r] for r in rows], True) +
            "\n")


def counterexamples(p, programs, results):
    """Markdown: for every program that must fail somewhere, its smallest
    failing test, with the input, the answer and what the program wrote."""
    lines = [f"### Smallest counterexamples ({p.name})\n"]
    for prog, verdict, t, run, reason in smallest_failures(p, programs, results):
        if t is None:
            lines.append(f"- {prog}: no test gives {verdict}\n")
            continue
        with open(p.input_path(t), "rb") as f:
            data = f.read()
        with open(p.answer_path(t), "rb") as f:
            answer = f.read()
        lines.append(f"- **{prog}**, {verdict}: test {t.name} ({t.source}; "
                     f"{', '.join(t.groups)}), {hooks.size(p, data)}. {reason}.")
        lines.append(f"  {run.message}")
        if len(data) <= 400:
            lines.append("\n  Input:\n\n" + fenced(data))
            if verdict == Verdict.WA:
                lines.append(f"  Answer ({p.main}):\n\n" + fenced(answer))
                lines.append(f"  Output of {prog}:\n\n" + fenced(run.output or b""))
        lines.append("")
    return "\n".join(lines)


def fenced(data):
    text = data.decode(errors="replace")
    return "  ```\n" + "".join(f"  {line}\n" for line in text.splitlines()) + "  ```\n"


def open_judging(jobs):
    """The pool of the runner's own work and the judging of its runs."""
    pool = Pool(jobs)
    try:
        return pool, judging_.open_judging(jobs, pool)
    except BaseException:
        pool.close()
        raise


def run_all(problems, jobs, cache, out, opened=None, only=None):
    """Every problem's matrix through one pool (opened: the pool and the
    judging of open_judging, closed here), of the programs only when given;
    returns the Matrix objects in the order given."""
    digest = runcache.Digests()
    pool, judging = opened or open_judging(jobs)
    progress = Progress(out)
    matrices = [Matrix(p, pool, cache, digest, progress, jobs, judging, only)
                for p in problems]
    threads = [threading.Thread(target=m.work, daemon=True) for m in matrices]
    for t in threads:
        t.start()
    try:
        for t in threads:
            while t.is_alive():
                progress.draw()
                t.join(0.25)
    except BaseException:
        pool.cancel()   # interrupted: only the runs under way are waited for
        judging.cancel()
        raise
    finally:
        progress.finish()
        pool.close()
        judging.close()
    return matrices, digest


def main_matrix(args):
    jobs = args.jobs or os.cpu_count() or 2
    started = time.monotonic()
    try:
        names = package.chosen(args.package, args.problem)
    except package.PackageError as e:
        print(f"error: {e}")
        return 2
    failed = False
    try:
        opened = open_judging(jobs)
    except judging_.JudgingError as e:
        print(f"error: {e}")
        return 2
    header = "\n".join(opened[1].header()) + "\n"
    print(header)
    markdown = ["# Verdict matrix\n", header]
    report = ["# Verdict matrix\n", header]
    problems = []
    for name in names:
        try:
            p = package.load(args.package, name, args.build)
        except package.PackageError as e:
            print(f"error: {e}\n")
            markdown.append(f"## {name}\n\nerror: {e}\n")
            failed = True
            continue
        if not os.path.exists(p.binary(p.main)):
            print(f"{name}: main solution {p.main} is not built; problem skipped\n")
            continue
        problems.append(p)
    cache = runcache.Cache(os.path.join(args.build, "cache", "runs.json"), args.fresh)
    only = set(args.program) if args.program else None
    if only:
        known = {prog.name for p in problems for prog in p.programs()}
        if only - known:
            print(f"error: no program {', '.join(sorted(only - known))} in "
                  f"{', '.join(p.name for p in problems) or 'the problems'}")
            opened[0].close()
            opened[1].close()
            return 2
    matrices, digest = run_all(problems, jobs, cache, sys.stdout, opened, only)
    done = []
    for m in matrices:
        p = m.p
        if m.error:
            print(f"error: {m.error}\n")
            markdown.append(f"## {p.name}\n\nerror: {m.error}\n")
            report.append(markdown[-1])
            failed = True
            continue
        programs, results = m.programs, m.results
        cells, contradictions, warnings = assess_cells(p, programs, results)
        scores, wrong_scores = score.check_scores(p, programs, results)
        contradictions += wrong_scores
        warnings += review(p, programs, results, digest)
        m.coverage = coverage.reached(p, args.jobs or jobs)
        warnings += coverage.warnings(m.coverage)
        m.assessed = (cells, contradictions, warnings)
        m.scores = scores
        done.append(m)
        print(render(p, programs, results, cells, contradictions, warnings, scores=scores))
        if m.missing:
            print(f"not built: {', '.join(m.missing)}")
        runs = len(programs) * len(p.tests)
        print(f"{runs} runs: {runs - len(m.executed)} from the cache, {len(m.executed)} made now")
        print()
        text = render(p, programs, results, cells, contradictions, warnings, True, scores)
        markdown += [text, killmatrix.markdown(p, programs, results, args.build),
                     coverage.markdown(m.coverage), test_table(p, programs, results)]
        if args.report:
            report += [text, counterexamples(p, programs, results)]
        failed |= bool(contradictions)
        rec = recommend(p, programs, results)
        for breach in limits.breaches(p, rec[1] if rec else None):
            print(f"error: {breach}")
            failed = True
        if any(results[p.main][t.number].verdict != Verdict.OK for t in p.tests):
            print(f"error: the main solution {p.main} fails a test")
            failed = True
    # A run of some programs replaces no other program's results.
    cache.save(set() if only else {m.p.name for m in matrices if not m.error})
    if done:
        print(legend() + "\n")
    for path, text in ((args.markdown, markdown), (args.report, report)):
        if path:
            write(path, "\n".join(text) + "\n")
            print(f"written to {path}")
    if args.html:
        from matrix import report_html
        write(args.html, report_html.page(done))
        print(f"written to {args.html}")
    if args.stats:
        made = [m for m in matrices if m.ended is not None]
        write(args.stats, json.dumps({
            "jobs": jobs,
            "wall": time.monotonic() - started,
            "runs_wall": (max(m.ended for m in made) - min(m.started for m in made))
            if made else 0.0,
            "cpu": sum(m.cpu for m in matrices),
            "longest": max([m.longest for m in matrices] + [0.0]),
            "runs": sum(len(m.programs) * len(m.p.tests) for m in matrices),
            "executed": {m.p.name: [[prog, n] for prog, n in sorted(m.executed)]
                         for m in matrices},
        }, indent=1) + "\n")
    print("every expectation holds" if not failed else "the package does not hold")
    return 1 if failed else 0


def write(path, text):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main_judge(args):
    # A problem without a package (a program judged on its own) takes the
    # limits given, or the judge's defaults.
    p = None
    if os.path.isdir(os.path.join(package.PACKAGE_DIR, args.problem)):
        try:
            p = package.load(package.PACKAGE_DIR, args.problem, args.build)
        except package.PackageError as e:
            print(f"error: {e}")
            return 2
    program = args.program
    if p and os.sep not in program and not os.path.exists(program):
        program = p.binary(program)
    for path in (program, args.input, args.answer):
        if not os.path.isfile(path):
            print(f"error: no file {path}")
            return 2
    checker = p.checker if p else os.path.join(args.build, "tools", "checker")
    known = p.limits if p else Limits()
    if p and program.endswith(".py"):  # its language's time factor
        known = dataclasses.replace(known, cpu=known.cpu * p.time_factors.get(package.PYTHON, 1))
    limits = dataclasses.replace(known, cpu=args.time if args.time is not None else known.cpu,
                                 memory_mb=args.memory if args.memory is not None
                                 else known.memory_mb)
    run = judge.judge(program, args.problem, args.input, args.answer, checker, limits)
    print(f"{run.verdict} {run.message}")
    print(f"{run.cpu:.2f} s CPU, {run.wall:.2f} s wall, {run.rss_kb / 1024:.1f} MiB peak "
          f"(limits {limits.cpu:g} s CPU, {limits.memory_mb} MiB)")
    return 0 if run.verdict == Verdict.OK else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    cli.add_common(parser, "build", "package")
    sub = parser.add_subparsers(dest="command")
    matrix = sub.add_parser("matrix", help="the verdict matrix (the default)")
    for p in (parser, matrix):
        p.add_argument("--problem", action="append",
                       help="this problem only (repeatable; default every problem)")
        p.add_argument("--program", action="append",
                       help="this program only, with its problem's main solution "
                            "(repeatable; default every program)")
        p.add_argument("--markdown", help="also write the matrix and the per-test tables as "
                                          "Markdown to this file")
        p.add_argument("--report", help="write the matrix and the smallest counterexample of "
                                        "every program that must fail as Markdown to this file")
        p.add_argument("--html", help="write the report as one self-contained HTML page")
        p.add_argument("--stats", help="write what the runs cost as JSON to this file")
        cli.add_jobs(p)
        p.add_argument("--fresh", action="store_true", help="ignore the cache of results")
    one = sub.add_parser("judge", help="judge one program on one test")
    one.add_argument("--problem", required=True)
    one.add_argument("--program", required=True, help="a program's name or a path")
    one.add_argument("--input", required=True)
    one.add_argument("--answer", required=True)
    one.add_argument("--time", type=float, help="CPU seconds (default: the problem's)")
    one.add_argument("--memory", type=int, help="MiB (default: the problem's)")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.package = os.path.abspath(args.package)
    if args.command == "judge":
        return main_judge(args)
    return main_matrix(args)


if __name__ == "__main__":
    sys.exit(main())
