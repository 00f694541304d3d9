"""pairs' cases of the tools' tests: its validator's and generator's
malformed input and arguments, the judge command, stress on pairs'
programs, the mutant search on a small solution, the loader on a small
package of pairs broken one way each, and the runner, its cache, report,
kill matrix, plan minimising and bound coverage on a short plan of pairs
with the real programs. The logic shared by every problem is
tests/toolcases.py."""
import json
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import toolcases  # noqa: E402
from toolcases import BUILD, read, tool, write  # noqa: E402
import prepared  # noqa: E402
from matrix import coverage, report_html, runner  # noqa: E402
from model import package  # noqa: E402
from prepare import prepare  # noqa: E402
from sandbox import judge  # noqa: E402
from statements import browser  # noqa: E402

# group, test, the validator's message
MALFORMED = [
    (None, "5 -1\n", "line 1, field 2: s = -1 violates [0, 1000000000000000000]"),
    (None, "5 1000000000000000001\n",
     "line 1, field 2: s = 1000000000000000001 violates [0, 1000000000000000000]"),
    (None, "99999999999999999999 1\n",
     "line 1, field 1: n = 99999999999999999999 violates [0, 1000000000000000000]"),
    (None, "5\n7\n", "line 1, after field 1: expected a single blank, found end of line"),
    (None, "+5 7\n", "line 1, field 1: n = +5 is not an integer"),
    ("small", "1001 7\n", "line 1, field 1: n = 1001 violates [0, 1000]"),
    ("medium", "5 1000001\n", "line 1, field 2: s = 1000001 violates [0, 1000000]"),
    ("int32", "2147483648 7\n", "line 1, field 1: n = 2147483648 violates [0, 2147483647]"),
]

VALID = [
    ("int32", "2147483647 0\n"),
    (None, "1000000000000000000 1000000000000000000\n"),
]

# generator arguments, the message it stops with
ARGUMENT_ERRORS = [
    (["border", "max=1"], "argument max = 1 violates [2, 1000000000000000000]"),
    (["random", "max=5", "min=9"], "argument min = 9 violates [0, 5]"),
    (["random", "max=1000000000000000001"],
     "argument max = 1000000000000000001 violates [0, 1000000000000000000]"),
    (["random", "max=99999999999999999999"],
     "max=99999999999999999999 is out of the 64-bit range"),
]

INVOCATIONS = [
    ["border", "max=1000000", "seed=7"],
    ["far", "max=1000000000000000000", "seed=7"],
]


class Validators(toolcases.ValidatorCases, unittest.TestCase):
    PROBLEM, MALFORMED, VALID = "pairs", MALFORMED, VALID

    def test_exit_statuses_can_be_set_when_compiling(self):
        with tempfile.TemporaryDirectory() as work:
            binary = os.path.join(work, "validator")
            subprocess.run(["c++", "-std=c++17", "-O1", "-DVALID_EXIT=42", "-DINVALID_EXIT=43",
                            "-I", os.path.join(ROOT, "tools", "lib"), "-o", binary,
                            os.path.join(ROOT, "package", "pairs", "validator.cpp")], check=True)
            for args, test, status in [([], "5 7\n", 42), ([], "5 -7\n", 43),
                                       (["--group", "small"], "5000 7\n", 43), (["-x"], "5 7\n", 2)]:
                with self.subTest(args=args, test=test):
                    done = subprocess.run([binary] + args, input=test.encode(), capture_output=True,
                                          timeout=60)
                    self.assertEqual(done.returncode, status)


class GeneratorArguments(toolcases.GeneratorArgumentCases, unittest.TestCase):
    PROBLEM, ARGUMENT_ERRORS = "pairs", ARGUMENT_ERRORS


class Generators(toolcases.GeneratorCases, unittest.TestCase):
    PROBLEM, INVOCATIONS = "pairs", INVOCATIONS


class Judge(unittest.TestCase):
    def test_judge_command_names_the_verdict_time_and_memory(self):
        with tempfile.TemporaryDirectory() as work:
            test, ans = os.path.join(work, "test.in"), os.path.join(work, "test.ans")
            with open(test, "w") as f:
                f.write("5 7\n")
            with open(ans, "w") as f:
                f.write("2\n")
            usage = re.compile(r"^\d+\.\d\d s CPU, \d+\.\d\d s wall, \d+\.\d MiB peak ")
            cases = [
                (["--program", "pairs_formula"], 0, "OK ok, 1 tokens", "(limits 1 s CPU, 256 MiB)"),
                (["--program", os.path.join(BUILD, "bin", "pairs_unhalved")], 1,
                 "WA token 1: expected 2, found 3", "(limits 1 s CPU, 256 MiB)"),
                (["--program", "pairs_formula", "--time", "2.5", "--memory", "64"], 0,
                 "OK ok, 1 tokens", "(limits 2.5 s CPU, 64 MiB)"),
            ]
            for args, code, verdict, limits in cases:
                with self.subTest(args=args):
                    done = subprocess.run(
                        [sys.executable, os.path.join(ROOT, "tools", "runner.py"), "--build",
                         BUILD, "judge", "--problem", "pairs", "--input", test, "--answer", ans]
                        + args, capture_output=True, timeout=120)
                    lines = done.stdout.decode().splitlines()
                    self.assertEqual((done.returncode, lines[0]), (code, verdict), lines)
                    self.assertRegex(lines[1], usage)
                    self.assertTrue(lines[1].endswith(limits), lines[1])


@unittest.skipUnless(judge.sandbox() == "sandbox: full", judge.sandbox())
@unittest.skipIf(os.environ.get("SANITIZED") == "1",
                 "the sanitizers' shadow memory would count in the peak")
class MeasuredAlone(unittest.TestCase):
    def test_a_small_program_is_measured_small_while_the_judge_holds_300_mib(self):
        held = bytearray(300 << 20)
        for i in range(0, len(held), 4096):
            held[i] = 1
        with tempfile.TemporaryDirectory() as work:
            test = os.path.join(work, "pairs.in")
            with open(test, "w") as f:
                f.write("5 7\n")
            run = judge.execute(os.path.join(BUILD, "bin", "pairs_formula"), "pairs", test,
                                judge.Limits())
        self.assertEqual((run.verdict, run.output), ("OK", b"2"), run.message)
        self.assertLess(run.rss_kb, 20 * 1024)
        del held


class Stress(unittest.TestCase):
    def test_differing_pair_gives_the_smallest_counterexample_and_joins_the_plan(self):
        with tempfile.TemporaryDirectory() as work:
            shutil.copytree(os.path.join(ROOT, "package", "pairs"), os.path.join(work, "pairs"))
            # The package without its counterexample of pairs_unhalved.
            plan = os.path.join(work, "pairs", "tests.txt")
            with open(plan) as f:
                lines = f.read().splitlines(keepends=True)
            at = lines.index("small,medium,int32  sample pairs_unhalved-1\n")
            kept = lines[:at - 1] + lines[at + 1:]
            with open(plan, "w") as f:
                f.writelines(kept)
            os.unlink(os.path.join(work, "pairs", "samples", "pairs_unhalved-1.in"))

            code, out = toolcases.stress("pairs", "pairs_unhalved", "--append", package_dir=work)
            self.assertEqual(code, 1, out)
            self.assertIn("smallest counterexample found: n = 5, s = 6", out)
            self.assertIn("input:\n5 6\npairs_formula wrote:\n2\n", out)
            self.assertIn("pairs_unhalved wrote:\n3\n", out)
            self.assertIn("checker: token 1: expected 2, found 3", out)
            self.assertEqual(out.splitlines()[-1],
                             "stress: pairs_unhalved and pairs_formula differ on the test above")
            with open(plan) as f:
                added = f.read().splitlines(keepends=True)
            self.assertEqual(added[:-2], kept)
            self.assertEqual(added[-1], "small,medium,int32  sample pairs_unhalved-1\n")
            self.assertTrue(added[-2].startswith("# found by stress: pairs_unhalved against "
                                                 "pairs_formula, n = 5, s = 6"), added[-2])
            with open(os.path.join(work, "pairs", "samples", "pairs_unhalved-1.in")) as f:
                self.assertEqual(f.read(), "5 6\n")

            # Found again, it is known and the plan stays as it is.
            code, out = toolcases.stress("pairs", "pairs_unhalved", "--append", package_dir=work)
            self.assertEqual(code, 1, out)
            self.assertIn(f"already in the plan at {package.shown(plan)}:{len(added)} "
                          f"(sample pairs_unhalved-1)", out)
            with open(plan) as f:
                self.assertEqual(f.read().splitlines(keepends=True), added)

    def test_failed_run_is_reported_once_by_its_own_message(self):
        # A program that ends well but writes no output file, beside the
        # real reference, generator, validator and checker.
        with tempfile.TemporaryDirectory() as build:
            for part in ("bin", "tools", os.path.join("package", "pairs")):
                os.makedirs(os.path.join(build, part))
            for part in ("bin/pairs_formula", "tools/checker", "package/pairs/generator",
                         "package/pairs/validator"):
                os.symlink(os.path.join(BUILD, part), os.path.join(build, part))
            silent = os.path.join(build, "bin", "pairs_silent")
            with open(silent, "w") as f:
                f.write("#!/bin/sh\nexit 0\n")
            os.chmod(silent, 0o755)
            done = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "stress.py"),
                                   "pairs", "pairs_silent", "--build", build],
                                  capture_output=True, timeout=600)
            out = done.stdout.decode()
            self.assertEqual(done.returncode, 1, out)
            self.assertIn("\npairs_silent ended with RE: no output file\n", out)
            self.assertEqual(out.count("no output file"), 1, out)
            self.assertNotIn("checker:", out)
            self.assertNotIn("pairs_silent wrote", out)

    def test_agreeing_pair_reports_no_difference_and_its_coverage(self):
        code, out = toolcases.stress("pairs", "pairs_alt", "--max-size", "4096", "--seeds", "5")
        self.assertEqual(code, 0, out)
        self.assertIn("largest size reached: max=4096 of max=4096 (13 of 13 sizes, 65 tests, "
                      "5 seeds a size)\n", out)
        self.assertIn("no difference found between pairs_alt and pairs_formula", out)

    def test_budget_spent_before_the_largest_size_is_its_own_status(self):
        code, out = toolcases.stress("pairs", "pairs_alt", "--tries", "5")
        self.assertEqual(code, 3, out)
        self.assertIn("largest size reached: max=16 of max=1000000000000000000 (5 of 61 sizes, "
                      "5 tests, 1 seed a size)\n", out)
        self.assertNotIn("no difference found", out)
        self.assertIn("stress: the budget ran out before the largest size", out)

    def test_every_size_is_tried_before_a_second_seed(self):
        # 32-bit arithmetic fails only on the largest sizes; the default
        # budget reaches them in its first pass; the sizes below are then
        # tried with the other seeds (two more here), while the budget lasts.
        code, out = toolcases.stress("pairs", "pairs_formula32", "--jobs", "3", "--seeds", "3")
        self.assertEqual(code, 1, out)
        self.assertIn("difference at max=4294967296 (seed 1); trying the smaller sizes\n", out)
        self.assertIn("largest size reached: max=4294967296 of max=1000000000000000000 "
                      "(33 of 61 sizes, ", out)
        self.assertIn("difference found: generator random max=4294967296 seed=1\n", out)
        self.assertIn("smallest counterexample found: n = 1073741824, s = 2147483648", out)


# A small pairs solution: the smaller of two counts, clamped at zero.
SMALL_PAIRS = """#include <cstdio>
#include <iostream>
int main() {
    freopen("pairs.in", "r", stdin);
    freopen("pairs.out", "w", stdout);
    long long n, s;
    std::cin >> n >> s;
    long long a = (s - 1) / 2, b = n - s / 2;
    long long c = a < b ? a : b;
    printf("%lld\\n", c > 0 ? c : 0);
    return 0;
}
"""


class Mutants(unittest.TestCase):
    def test_survivors_become_tests_that_kill_them(self):
        with tempfile.TemporaryDirectory() as work:
            # A plan of two tests, and a build folder of its own that lends
            # the built tools and programs.
            shutil.copytree(os.path.join(ROOT, "package", "pairs"),
                            os.path.join(work, "package", "pairs"))
            plan = os.path.join(work, "package", "pairs", "tests.txt")
            with open(os.path.join(work, "package", "pairs", "samples", "odd.in"), "w") as f:
                f.write("1000000000000000000 999999999999999999\n")
            with open(plan, "w") as f:
                f.write("small,medium,int32  example  sample 01\nfull  sample odd\n")
            build = os.path.join(work, "build")
            os.makedirs(os.path.join(build, "package", "pairs"))
            for name in ("bin", "tools"):
                os.symlink(os.path.join(BUILD, name), os.path.join(build, name))
            for name in ("generator", "validator"):
                os.symlink(tool("pairs", name), os.path.join(build, "package", "pairs", name))
            with open(os.path.join(work, "small.cpp"), "w") as f:
                f.write(SMALL_PAIRS)

            out, report = toolcases.run_mutate(self, "pairs", work, "--append")
            row = [line for line in report.splitlines() if line.startswith("| pairs | small |")]
            made, built, killed, survived, equivalent = (int(x) for x in row[0].split("|")[3:8])
            self.assertEqual((made, built), (21, 21), report)
            self.assertGreater(survived, 0, report)
            self.assertIn("(constant): `long long a = (s - 1) / 2, b = n - s / 2;` → "
                          "`long long a = (s - 0) / 2, b = n - s / 2;`; n = 2, s = 2: `2 2`; "
                          "token 1: expected 0, found 1", report)
            self.assertIn("Likely equivalent", report)
            self.assertIn("(relational): `long long c = a < b ? a : b;` → "
                          "`long long c = a <= b ? a : b;`", report)
            with open(plan) as f:
                added = [line for line in f.read().splitlines()[2:] if not line.startswith("#")]
            self.assertTrue(added, out)

            # With the counterexamples in the plan nothing survives, and the
            # likely equivalent mutants stay so.
            again, report = toolcases.run_mutate(self, "pairs", work)
            row = [line for line in report.splitlines() if line.startswith("| pairs | small |")]
            self.assertEqual(row[0], f"| pairs | small | {made} | {built} | {killed + survived} "
                             f"| 0 | {equivalent} | 100.0% |", report)


# A small package of pairs (its real generator, validator and main
# solution) that the cases below break one way each.
BASE = {
    "problem.txt": "main pairs_formula\n"
                   "groups small medium int32 full\n"
                   "points small 25 medium 25 int32 25 full 25\n"
                   "time 1\nmemory 256\n"
                   "bench-floor pairs_formula floor_pairs_stream\n",
    "tests.txt": "small,medium,int32  example  sample 01\n"
                 "full  generator random max=1000000000000000000 seed=1\n"
                 "int32  sample 02\n",
    "verdicts.txt": "pairs_formula  *  OK  -  main solution\n"
                    "pairs_formula  score  100\n",
    "samples/01.in": "5 7\n",
    "samples/02.in": "2147483647 5\n",
}

# file, text replaced, its replacement, the error ({p} the package folder)
BROKEN = [
    # a validator that accepts a test in a group the plan leaves out: the plan
    # or the validator is wrong, and the message says which to look at
    ("tests.txt", "small,medium,int32  example", "small,medium  example",
     "{p}/tests.txt:1 (sample 01): the plan lists it in small,medium, but the validator "
     "({p}/validator.cpp) accepts it in int32 as well. If the test meets the bounds of int32, "
     "the line should read 'small,medium,int32 ...'; if not, the "
     "validator accepts more than those bounds and must be tightened"),
    ("tests.txt", "int32  sample 02", "medium,int32  sample 02",
     "{p}/tests.txt:3 (sample 02) fails validation: group medium: line 1, field 1: n = "
     "2147483647 violates [0, 1000000]"),
    ("tests.txt", "sample 01", "sample 03", "{p}/tests.txt:1: no sample file {p}/samples/03.in"),
    ("tests.txt", "full  generator", "huge  generator", "{p}/tests.txt:2: unknown group huge "
     "(the groups are small medium int32 full; a line is 'GROUPS [example] SOURCE')"),
    ("tests.txt", "full  generator", "full  generate", "{p}/tests.txt:2: the source must be "
     "'sample NAME' or 'generator ARGS', not 'generate random max=1000000000000000000 seed=1'"),
    ("verdicts.txt", "OK  -", "OK  WA",
     "{p}/verdicts.txt:1: a required verdict must be permitted"),
    ("verdicts.txt", "main solution\n", "main solution\npairs_formula full OK - again\n",
     "{p}/verdicts.txt:2: pairs_formula has two expectations for group full"),
    ("verdicts.txt", "main solution\n", "main solution\npairs_alt small,medium OK - part\n"
     "pairs_alt score 50\n",
     "{p}/verdicts.txt: pairs_alt has no expectation for int32, full (a line "
     "'pairs_alt int32,full PERMITTED REQUIRED REASON')"),
    ("verdicts.txt", "main solution\n", "main solution\npairs_alt tiny OK - why\n",
     "{p}/verdicts.txt:2: unknown group tiny (the groups are small medium int32 full, any, "
     "or * for every group)"),
    # each rule the file breaks, in one run (the score of the main solution,
    # which has no expectations, not told again)
    ("verdicts.txt", "pairs_formula  *", "pairs_alt  *",
     "{p}/verdicts.txt: no expectation for the main solution pairs_formula\n"
     "{p}/verdicts.txt: pairs_alt has no expected score ('pairs_alt score N' or 'pairs_alt "
     "score LOW-HIGH')\n"
     "{p}/problem.txt: pairs_alt expected OK everywhere but without a 'bench-floor' line: add "
     "'bench-floor PROGRAM FLOOR', FLOOR a program of the package's floors/ (every C++ "
     "program expected OK everywhere is compared with one; a Python program needs none)"),
    ("verdicts.txt", "pairs_formula  score  100\n", "",
     "{p}/verdicts.txt: pairs_formula has no expected score ('pairs_formula score N' or "
     "'pairs_formula score LOW-HIGH')"),
    ("problem.txt", "full 25", "full 20", "{p}/problem.txt: the points sum to 95, not 100"),
    ("problem.txt", "points small 25 medium 25", "points medium 25 small 25",
     "{p}/problem.txt: needs 'points' for the groups small medium int32 full, in that order"),
    ("problem.txt", "bench-floor pairs_formula floor_pairs_stream\n", "",
     "{p}/problem.txt: pairs_formula expected OK everywhere but without a 'bench-floor' line: "
     "add 'bench-floor PROGRAM FLOOR', FLOOR a program of the package's floors/ (every C++ "
     "program expected OK everywhere is compared with one; a Python program needs none)"),
    ("problem.txt", "time 1", "time", "{p}/problem.txt:4: cannot read 'time': expected "
     "'time SECONDS'"),
    ("problem.txt", "time 1", "limit 1", "{p}/problem.txt:4: cannot read 'limit 1': a line "
     "starts with one of main, groups, points, time, memory, time-factor, output, "
     "processes, files, stress-size, stress-mode, bench-test, bench-floor, bounds, checker"),
]


class Loader(unittest.TestCase):
    """package.load and prepare.prepare on malformed packages, and the
    runner on a built program without expectations."""

    def make(self, work, changes=(), programs=("pairs_formula",)):
        """The package folder and a build folder holding the real tools."""
        root = os.path.join(work, "package", "pairs")
        files = dict(BASE)
        for name, old, new in changes:
            self.assertIn(old, files[name])
            files[name] = files[name].replace(old, new, 1)
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        build = os.path.join(work, "build")
        for part in ["tools/checker", "package/pairs/generator", "package/pairs/validator"] + \
                [f"bin/{prog}" for prog in programs]:
            os.makedirs(os.path.dirname(os.path.join(build, part)), exist_ok=True)
            os.symlink(os.path.join(BUILD, part), os.path.join(build, part))
        toolcases.programs_folder(work, "pairs", programs)
        return root, build

    def error(self, root, build):
        try:
            p = package.load(os.path.dirname(root), "pairs", build)
        except package.PackageError as e:
            return str(e)
        cache = runner.runcache.Cache(os.path.join(build, "cache", "runs.json"), True)
        with open(os.devnull, "w") as out:
            matrices, _ = runner.run_all([p], 2, cache, out)
        return matrices[0].error

    def test_sound_package_loads_and_prepares(self):
        with tempfile.TemporaryDirectory() as work:
            root, build = self.make(work)
            self.assertIsNone(self.error(root, build))
            with open(os.path.join(build, "package", "pairs", "tests", "02.plan")) as f:
                self.assertEqual(f.read(), "full generator random max=1000000000000000000 seed=1\n")

    def test_every_failing_test_is_listed(self):
        with tempfile.TemporaryDirectory() as work:
            root, build = self.make(work, [BROKEN[0][:3], BROKEN[1][:3]])
            self.assertEqual(self.error(root, build).splitlines(),
                             [BROKEN[0][3].format(p=package.shown(root)),
                              BROKEN[1][3].format(p=package.shown(root))])

    def test_only_the_tests_that_changed_are_made_again(self):
        with tempfile.TemporaryDirectory() as work:
            root, build = self.make(work)
            p = package.load(os.path.dirname(root), "pairs", build)
            for change, said in [(None, ["pairs: made 3 tests (generated, validated and "
                                         "answered)"]),
                                 (None, []),
                                 ("2147483646 5\n", ["pairs: made 1 test again, 2 unchanged"]),
                                 ("2147483647 5\n", ["pairs: made 1 test again, 2 unchanged"])]:
                if change:
                    with open(os.path.join(root, "samples", "02.in"), "w") as f:
                        f.write(change)
                log = []
                prepare.prepare(p, 2, log=log.append)
                self.assertEqual(log, said)
                with open(p.input_path(p.tests[2])) as f:
                    self.assertEqual(f.read(), change or "2147483647 5\n")

    def test_a_validator_tightened_after_the_tests_were_made_checks_them_again(self):
        with tempfile.TemporaryDirectory() as work:
            root, build = self.make(work)
            p = package.load(os.path.dirname(root), "pairs", build)
            prepare.prepare(p, 2, log=lambda *_: None)
            validator = os.path.join(build, "package", "pairs", "validator")
            os.unlink(validator)
            with open(validator, "w") as f:
                f.write("#!/bin/sh\necho 'line 1: n = 5 violates [0, 4]' >&2\nexit 1\n")
            os.chmod(validator, 0o755)
            with self.assertRaisesRegex(package.PackageError, "fails validation"):
                prepare.prepare(p, 2, log=lambda *_: None)

    def test_malformed_packages_are_refused_with_their_error(self):
        for name, old, new, message in BROKEN:
            with self.subTest(file=name, change=new), tempfile.TemporaryDirectory() as work:
                root, build = self.make(work, [(name, old, new)])
                self.assertEqual(self.error(root, build), message.format(p=package.shown(root)))

    def test_built_program_without_expectations_is_refused(self):
        with tempfile.TemporaryDirectory() as work:
            root, build = self.make(work, programs=("pairs_formula", "pairs_alt"))
            self.assertEqual(self.error(root, build),
                             f"{package.shown(root)}/verdicts.txt: no expected verdicts for the "
                             f"built pairs_alt: add a line per group, 'PROGRAM GROUPS PERMITTED "
                             f"REQUIRED REASON' (e.g. 'pairs_alt * OK - why it is right', * for "
                             f"every group), and 'pairs_alt score N'")


# The runner on a short plan of pairs: its cache, exit status, output and report.
RUNNER_PROGRAMS = ["pairs_formula", "pairs_alt", "pairs_unhalved"]
RUNNER_SAMPLES = {"a": "5 7\n", "b": "5 6\n", "c": "1000 1000\n", "d": "3000000000 12\n"}
RUNNER_PLAN = """small,medium,int32  example  sample a
small,medium,int32  sample b
small,medium,int32  sample c
full  sample d
"""

# The matrix's analyses on a short plan of pairs.
MATRIX_PROGRAMS = ["pairs_formula", "pairs_alt", "pairs_unhalved", "pairs_formula32"]
MATRIX_SAMPLES = {"a": "5 7\n", "b": "5 6\n", "c": "1000 1000\n", "d": "3000000000 12\n",
                  "e": "4000000000 5\n"}
# pairs_unhalved is WA on a and b, pairs_formula32 on d and e; c catches
# nothing.
MATRIX_PLAN = """small,medium,int32  example  sample a
small,medium,int32  sample b
small,medium,int32  sample c
full  sample d
full  sample e
"""

# A validator that reads n and s and, asked, writes the bounds log of the
# form the package's validators write.
FAKE_VALIDATOR = """#!/usr/bin/env python3
import sys
args = sys.argv[1:]
group = args[args.index("--group") + 1] if "--group" in args else "full"
log = args[args.index("--boundsLogFileName") + 1] \\
    if "--boundsLogFileName" in args else None
hi = {"small": 1000, "medium": 10**6, "int32": 2**31 - 1, "full": 10**18}[group]
n, s = (int(x) for x in sys.stdin.read().split())
if max(n, s) > hi:
    sys.exit(1)
if log:
    with open(log, "w") as f:
        for name, v in (("n", n), ("s", s)):
            f.write(f'"{name}": min={v} max={v} range=[0, {hi}]' +
                    (" max-value-hit" if v == hi else "") + "\\n")
"""


def runner_sandbox(work):
    return toolcases.Sandbox(work, "pairs", RUNNER_PROGRAMS, RUNNER_SAMPLES, RUNNER_PLAN)


def matrix_sandbox(work, validator=None):
    return toolcases.Sandbox(work, "pairs", MATRIX_PROGRAMS, MATRIX_SAMPLES, MATRIX_PLAN,
                             validator)


def matrix_only(out):
    return "\n".join(line for line in out.splitlines()
                     if " from the cache, " not in line and not re.match(r"\S+: made \d+ test", line))


ALL = {(prog, n) for prog in RUNNER_PROGRAMS for n in range(1, 5)}


class RunnerCache(unittest.TestCase):
    def test_a_result_is_reused_until_something_that_decides_it_changes(self):
        with tempfile.TemporaryDirectory() as work:
            s = runner_sandbox(work)
            first, executed = s.runner()
            self.assertEqual(executed, ALL)
            # The legend once, under the matrix.
            self.assertEqual(first.count(runner.legend()), 1)
            self.assertLess(first.index("pairs_unhalved "), first.index(runner.legend()))
            self.assertIn("runs to 2 x the time limit", runner.legend())
            again, executed = s.runner()
            self.assertEqual(executed, set())
            self.assertIn("12 runs: 12 from the cache, 0 made now", again)
            self.assertEqual(matrix_only(again), matrix_only(first))

            tests_dir = os.path.join(s.build, "package", "pairs", "tests")
            alt = os.path.join(s.build, "bin", "pairs_alt")

            def rebuild_program():   # same program, other bytes: a trailing byte
                os.unlink(alt)
                shutil.copy(os.path.join(BUILD, "bin", "pairs_alt"), alt)
                s.write(alt, b"\0", "ab")

            def change_input():      # the plan is made again; only test 3 differs
                s.write(os.path.join(s.package, "pairs", "samples", "c.in"), "999 1000\n")

            def change_answer():
                s.write(os.path.join(tests_dir, "02.ans"), "7\n")

            def change_checker():
                s.write(os.path.join(s.build, "tools", "checker"), b"\0", "ab")

            def set_time_limit(old, new):
                path = os.path.join(s.package, "pairs", "problem.txt")
                with open(path) as f:
                    text = f.read()
                s.write(path, text.replace(f"time {old}\n", f"time {new}\n"))

            # what changes, how, the runs made again, a line of the new output
            cases = [
                ("program", rebuild_program, {("pairs_alt", n) for n in range(1, 5)}, ""),
                ("input", change_input, {(prog, 3) for prog in RUNNER_PROGRAMS},
                 "03 | small,medium,int32 | sample c | 9 | 1000"),
                ("answer", change_answer, {(prog, 2) for prog in RUNNER_PROGRAMS},
                 "test 02 (sample b): WA token 1: expected 7, found 2"),
                ("checker", change_checker, ALL, ""),
                ("limits", lambda: set_time_limit("1", "1.2"), ALL, "limits 1.2 s CPU"),
                # the results under the earlier limit are still known
                ("limits back", lambda: set_time_limit("1.2", "1"), set(), "limits 1 s CPU"),
                ("nothing", lambda: None, set(), ""),
            ]
            for what, change, expected, shown in cases:
                with self.subTest(changed=what):
                    change()
                    out, executed = s.runner()
                    self.assertEqual(executed, expected)
                    with open(s.path("verdicts.md")) as f:
                        self.assertIn(shown, out + f.read())
            _, executed = s.runner("--fresh")
            self.assertEqual(executed, ALL)

class ProgramsJudged(unittest.TestCase):
    def test_the_programs_are_the_sources_and_a_few_can_be_chosen(self):
        with tempfile.TemporaryDirectory() as work:
            s = runner_sandbox(work)
            # A binary whose source is gone is no program of the problem.
            shutil.copy(os.path.join(BUILD, "bin", "pairs_alt"),
                        os.path.join(s.build, "bin", "pairs_gone"))
            out, executed = s.runner("--program", "pairs_alt")
            self.assertEqual(s.status, 0, out)
            self.assertEqual(executed, {(prog, n) for prog in ("pairs_formula", "pairs_alt")
                                        for n in range(1, 5)})
            self.assertNotIn("pairs_unhalved", out)
            self.assertNotIn("pairs_gone", out)
            # The other programs' results stay in the cache, and theirs too.
            out, executed = s.runner()
            self.assertEqual((s.status, executed), (0, {("pairs_unhalved", n) for n in range(1, 5)}))
            out, executed = s.runner("--program", "pairs_alt")
            self.assertEqual(executed, set())
            _, executed = s.runner()
            self.assertEqual(executed, set())
            status, out = s.run("runner.py", "--program", "pairs_nope")
            self.assertEqual((status, out.splitlines()[-1]),
                             (2, "error: no program pairs_nope in pairs"))


class ExitStatus(unittest.TestCase):
    def test_a_contradiction_fails_the_run(self):
        with tempfile.TemporaryDirectory() as work:
            s = runner_sandbox(work)
            out, _ = s.runner()
            self.assertEqual(s.status, 0, out)
            self.assertIn("every expectation holds", out)
            path = os.path.join(s.package, "pairs", "verdicts.txt")
            with open(path) as f:
                text = f.read()
            # test b (5 6) makes pairs_unhalved WA on group small
            line = re.search(r"^pairs_unhalved +small +OK,WA +WA .*$", text, re.M).group(0)
            s.write(path, text.replace(line, "pairs_unhalved small OK - said to pass"))
            out, executed = s.runner()
            self.assertEqual(executed, set())
            self.assertEqual(s.status, 1, out)
            self.assertIn("group small permits OK", out)
            self.assertIn("the package does not hold", out)


class Output(unittest.TestCase):
    def test_progress_line_on_a_terminal_only(self):
        with tempfile.TemporaryDirectory() as work:
            s = runner_sandbox(work)
            out, _ = s.runner()
            self.assertNotIn("\r", out)
            self.assertNotIn("runs 0/", out)
            master, slave = pty.openpty()
            command = [sys.executable, os.path.join(ROOT, "tools", "runner.py"),
                       "--build", s.build, "--package", s.package, "--problem", "pairs",
                       "--fresh", "--jobs", str(min(2, prepared.jobs()))]
            process = subprocess.Popen(command, stdout=slave, stderr=slave)
            os.close(slave)
            chunks = []
            while True:
                try:
                    data = os.read(master, 65536)
                except OSError:   # the terminal closed
                    break
                if not data:
                    break
                chunks.append(data)
            os.close(master)
            process.wait(timeout=600)
            shown = b"".join(chunks).decode()
            self.assertRegex(shown, r"\r\x1b\[Kruns \d+/12(, \d+ s left)?: pairs \d+/12")
            self.assertIn("12 runs: 0 from the cache, 12 made now", shown)

    def test_cells_show_time_and_memory_and_the_tests_table_each_run(self):
        with tempfile.TemporaryDirectory() as work:
            s = runner_sandbox(work)
            out, _ = s.runner()
            self.assertRegex(out, r"pairs_unhalved +OK 1 WA 2 \(\d\.\d\d s \d+ MiB\)")
            with open(s.path("verdicts.md")) as f:
                md = f.read()
            self.assertIn("| test | groups | source | bytes | largest value | pairs_formula | "
                          "pairs_alt | pairs_unhalved |", md)
            rows = re.findall(r"^\| 0\d \|.*$", md.split("### Tests")[1], re.M)
            self.assertEqual([re.sub(r" \d+\.\d\d", "", r) for r in rows], [
                "| 01 | small,medium,int32 | sample a | 4 | 7 | OK | OK | WA |",
                "| 02 | small,medium,int32 | sample b | 4 | 6 | OK | OK | WA |",
                "| 03 | small,medium,int32 | sample c | 10 | 1000 | OK | OK | OK |",
                "| 04 | full | sample d | 14 | 3000000000 | OK | OK | WA |",
            ])


    @unittest.skipIf(os.environ.get("SANITIZED") == "1",
                     "the sanitizers' start-up would count in the figures")
    def test_a_trivial_program_reads_no_cpu_time(self):
        """Programs that read two numbers and write one: their CPU figures,
        in the cells, in the tests table and from the judge command, are
        0.00 s; a loaded machine may charge one of them a few milliseconds,
        never a constant added to them all."""
        def trivial(figures):
            ordered = sorted(figures)
            return ordered[-1] <= "0.01" and ordered[len(ordered) // 2] == "0.00"
        with tempfile.TemporaryDirectory() as work:
            s = runner_sandbox(work)
            out, _ = s.runner()
            rows = [line for line in out.splitlines()
                    if line.split()[:1] in (["pairs_formula"], ["pairs_alt"], ["pairs_unhalved"])]
            cells = re.findall(r"\((\d+\.\d\d) s \d+ MiB\)", "\n".join(rows))
            self.assertEqual(len(cells), 3 * 4, out)
            self.assertTrue(trivial(cells), out)
            with open(s.path("verdicts.md")) as f:
                tests = f.read().split("### Tests")[1]
            figures = re.findall(r" (?:OK|WA) (\d+\.\d\d)", tests)
            self.assertEqual(len(figures), 3 * 4, tests)
            self.assertTrue(trivial(figures), tests)
            done = subprocess.run(
                [sys.executable, os.path.join(ROOT, "tools", "runner.py"), "--build", BUILD,
                 "judge", "--problem", "pairs", "--program", "pairs_formula",
                 "--input", s.path("package", "pairs", "samples", "a.in"),
                 "--answer", s.path("build", "package", "pairs", "tests", "01.ans")],
                capture_output=True, text=True, timeout=120)
            self.assertRegex(done.stdout.splitlines()[1], r"^0\.0[01] s CPU, ", done.stdout)

# The colours a reader sees for each verdict, written out independently of
# the page's own table.
LIGHT = {"OK": "#c8e6c9", "WA": "#ffcdd2", "RE": "#e1bee7", "TL": "#ffe0b2", "ML": "#bbdefb"}


class Report(unittest.TestCase):
    def test_page_renders_in_a_browser_with_its_grid_and_plot(self):
        with tempfile.TemporaryDirectory() as work:
            s = runner_sandbox(work)
            # An expectation the tests contradict: pairs_alt is correct.
            verdicts = os.path.join(s.package, "pairs", "verdicts.txt")
            with open(verdicts) as f:
                text = f.read()
            text = re.sub(r"^pairs_alt +\* .*$", "pairs_alt * OK,WA WA wrong", text, flags=re.M)
            s.write(verdicts, re.sub(r"^pairs_alt +score .*$", "pairs_alt score 0-99", text,
                                     flags=re.M))
            # Bound coverage from a validator that reports what it read,
            # and mutants that tests a and b kill.
            validator = os.path.join(s.build, "package", "pairs", "validator")
            os.unlink(validator)
            s.write(validator, FAKE_VALIDATOR)
            os.chmod(validator, 0o755)
            s.runner()
            s.fake_mutants([["a"], ["a", "b"]])
            page = s.path("report.html")
            s.runner("--html", page)
            with open(page) as f:
                text = f.read()
            # Self-contained: nothing is loaded from elsewhere.
            self.assertIsNone(re.search(r"<(script|img|link)[^>]*(src|href)=", text))
            self.assertEqual(report_html.COLOURS.keys(), LIGHT.keys())

            dom = browser.dom(page)
            self.assertNotIn("data-errors", dom.split("<head>")[0])
            self.assertTrue('<body data-rendered="yes">' in dom)
            cells = re.findall(r'<td class="cell( contradicted)?" data-program="([^"]+)" '
                               r'data-group="([^"]+)" data-verdict="(\w+)" data-colour="[^"]+" '
                               r'style="background:([^"]+)">([^<]*)<', dom)
            groups = ["small", "medium", "int32", "full"]
            self.assertEqual([(c[1], c[2]) for c in cells],
                             [(prog, g) for prog in RUNNER_PROGRAMS for g in groups])
            for bad, prog, group, verdict, colour, counts in cells:
                with self.subTest(program=prog, group=group):
                    found = dict(zip(counts.split()[::2], counts.split()[1::2]))
                    others = [(int(n), v) for v, n in found.items() if v not in ("OK", "!")]
                    self.assertEqual(verdict, max(others)[1] if others else "OK")
                    self.assertEqual(colour, LIGHT[verdict])
            shown = {(c[1], c[2]): (c[3], bool(c[0])) for c in cells}
            self.assertEqual(shown[("pairs_formula", "small")], ("OK", False))
            self.assertEqual(shown[("pairs_unhalved", "small")], ("WA", False))
            self.assertEqual(shown[("pairs_unhalved", "full")], ("WA", False))
            self.assertEqual(shown[("pairs_alt", "int32")], ("OK", True))
            self.assertTrue('<td class="score contradicted">100 (expected 0-99) !</td>' in dom)
            series = re.findall(r'data-series="([^"]*)"', dom)
            self.assertEqual([json.loads(x.replace("&quot;", '"')) for x in series], [RUNNER_PROGRAMS])
            self.assertTrue('class="counterexample" data-program="pairs_unhalved"' in dom)

            # The kill matrix: what each test alone catches, how many tests
            # catch each program and mutant, the fragile ones marked.
            alone = re.findall(r'<tr data-test="(\d+)" data-alone="([^"]*)" '
                               r'data-alone-mutants="(\d+)">', dom)
            self.assertEqual(alone, [("01", "", "1"), ("02", "", "0"), ("03", "", "0"),
                                     ("04", "", "0")])
            self.assertTrue('<tr data-program="pairs_unhalved" data-count="3"><td>pairs_unhalved'
                            '</td><td>3</td><td>01 02 04</td>' in dom)
            self.assertTrue('<tr data-mutant="pairs_formula p.cpp:1 (constant) a → b" '
                            'data-count="1" class="fragile">' in dom)
            self.assertTrue("Killed mutants: 2, caught by how many tests: 1 by 1, 1 by 2." in dom)
            # Bound coverage: the bounds no test of a group reaches.
            unreached = re.findall(r'<tr data-group="(\w+)" data-field="(\w+)" '
                                   r'class="unreached">', dom)
            self.assertIn(("full", "n"), unreached)
            self.assertEqual(len(re.findall(r'<tr data-group="\w+" data-field=', dom)), 8)
            self.assertTrue('<td>small</td><td>n</td><td>5</td><td>1,000</td><td>[0, 1,000]</td>'
                            in dom)
            self.assertTrue("pairs: n reaches 3,000,000,000 of 1,000,000,000,000,000,000 in "
                            "group full" in dom)

            # What a person sees: the cell colours on the screen.
            shot = os.path.join(BUILD, "report-test.png")
            browser.screenshot(page, shot, 1000, 900)
            pixels = browser.png_pixels(shot)
            for verdict in ("OK", "WA"):
                rgb = tuple(int(LIGHT[verdict][i:i + 2], 16) for i in (1, 3, 5))
                self.assertGreater(pixels[rgb], 2000, verdict)


class FailedExport(unittest.TestCase):
    def test_a_failed_export_leaves_no_earlier_one_standing(self):
        with tempfile.TemporaryDirectory() as work:
            s = runner_sandbox(work)
            earlier = s.path("export", "cms", "pairs")
            os.makedirs(earlier)
            s.write(os.path.join(earlier, "task.yaml"), "name: pairs\n")
            with open(os.path.join(s.package, "pairs", "problem.txt"), "a") as f:
                f.write("colour red\n")
            done = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "export.py"),
                                   "--build", s.build, "--package", s.package, "--out",
                                   s.path("export"), "--target", "cms"],
                                  capture_output=True, text=True, timeout=600)
            self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
            self.assertFalse(os.path.exists(earlier))
            self.assertIn(f"export: removed {earlier}, an earlier export this one did not "
                          f"replace\n", done.stderr)


class ProblemList(unittest.TestCase):
    def test_every_command_takes_the_problems_of_its_package_folder(self):
        # The sandbox's package folder holds pairs alone; the main tree holds
        # more problems, which none of these commands may touch.
        with tempfile.TemporaryDirectory() as work:
            s = runner_sandbox(work)
            common = ["--build", s.build, "--package", s.package, "--jobs", str(prepared.jobs())]
            commands = {
                "runner.py": common + ["--markdown", s.path("verdicts.md")],
                "statement.py": common,
                "export.py": common + ["--out", s.path("export"), "--target", "polygon"],
            }
            for command, args in commands.items():
                with self.subTest(command=command):
                    done = subprocess.run([sys.executable, os.path.join(ROOT, "tools", command),
                                           *args], capture_output=True, timeout=600)
                    out = done.stdout.decode() + done.stderr.decode()
                    self.assertEqual(done.returncode, 0, out)
                    named = set(re.findall(r"^(?:polygon: .*/)?([a-z0-9_]+)[:\n]", out, re.M))
                    self.assertIn("pairs", named, out)
                    others = set(package.problems(os.path.join(ROOT, "package"))) - {"pairs"}
                    self.assertFalse(others & named, out)
                    self.assertFalse([name for name in others if name in out], out)


class KillMatrix(unittest.TestCase):
    def test_each_program_and_mutant_with_the_tests_that_catch_it(self):
        with tempfile.TemporaryDirectory() as work:
            s = matrix_sandbox(work)
            status, out = s.run("runner.py")
            self.assertEqual(status, 0, out)
            s.fake_mutants([["c"], ["a", "d"]])
            status, out = s.run("runner.py", "--markdown", os.path.join(work, "v.md"))
            self.assertEqual(status, 0, out)
            text = read(os.path.join(work, "v.md"))
            self.assertIn("| 01 | sample a | 2 | - |", text)
            self.assertIn("| 03 | sample c | 1 | 1 mutant |", text)
            self.assertIn("| pairs_unhalved | 4 | 01 02 04 05 |\n", text)
            self.assertIn("| pairs_formula32 | 2 | 04 05 |\n", text)
            self.assertIn("Killed mutants: 2, caught by how many tests: 1 by 1, 1 by 2.", text)
            self.assertIn("- test 03: `pairs_formula p.cpp:1 (constant) a → b`", text)

            # A test added since the mutants were judged is unjudged for them.
            with open(s.plan, "a") as f:
                f.write("small,medium,int32  generator random max=1000 seed=1\n")
            s.run("runner.py", "--markdown", os.path.join(work, "v.md"))
            self.assertIn("2 mutants were judged on an older plan or with another checker",
                          read(os.path.join(work, "v.md")))


class Minimise(unittest.TestCase):
    def test_a_small_sub_plan_that_keeps_every_proof_verified_and_applied(self):
        with tempfile.TemporaryDirectory() as work:
            s = matrix_sandbox(work)
            status, out = s.run("minimise.py")
            self.assertEqual(status, 0, out)
            # The example a catches pairs_unhalved everywhere; d or e is
            # needed for pairs_formula32, and one of them is enough.
            self.assertIn("pairs: 2 of 5 tests prove every expectation", out)
            gone = re.findall(r"can go: test (\d+) \(\S+tests.txt:(\d+): sample (\w)\)", out)
            self.assertEqual([g[2] for g in gone][:2], ["b", "c"], out)
            self.assertEqual(len(gone), 3, out)
            self.assertRegex(out, r"saved: 3 tests, \d+ of 45 input bytes, [\d.]+ of [\d.]+ CPU "
                                  r"seconds of the matrix")
            self.assertIn("verified: the runner on the kept tests alone says every "
                          "expectation holds", out)
            self.assertEqual(read(s.plan), MATRIX_PLAN, "changed without --apply")

            # A mutant only c kills keeps c.
            s.fake_mutants([["c"]])
            status, out = s.run("minimise.py")
            self.assertIn("pairs: 3 of 5 tests prove every expectation and kill the 1 mutants",
                          out)
            self.assertNotIn("sample c)", out)

            status, out = s.run("minimise.py", "--apply")
            self.assertEqual(status, 0, out)
            plan = read(s.plan).splitlines()
            self.assertEqual(plan[0], "small,medium,int32  example  sample a")
            self.assertEqual(plan[1], "# minimise: every need it meets is met by the tests "
                                      "kept: small,medium,int32  sample b")
            kept = [t.source for t in s.load().tests]
            self.assertEqual(len(kept), 3)
            self.assertEqual(kept[:2], ["sample a", "sample c"])
            status, out = s.run("runner.py")
            self.assertEqual(status, 0, out)

    def test_a_plan_that_contradicts_its_expectations_is_not_minimised(self):
        with tempfile.TemporaryDirectory() as work:
            s = matrix_sandbox(work)
            # pairs_alt is correct: no test gives the WA required of it.
            verdicts = os.path.join(s.package, "pairs", "verdicts.txt")
            text = re.sub(r"^pairs_alt +\* .*$", "pairs_alt * OK,WA WA wrong", read(verdicts),
                          flags=re.M)
            write(verdicts, re.sub(r"^pairs_alt +score .*$", "pairs_alt score 0-99", text,
                                   flags=re.M))
            status, out = s.run("minimise.py")
            self.assertEqual(status, 1, out)
            self.assertIn("the whole plan contradicts its expectations", out)


class Coverage(unittest.TestCase):
    def test_bounds_no_test_of_a_group_reaches_are_warnings(self):
        with tempfile.TemporaryDirectory() as work:
            s = matrix_sandbox(work, FAKE_VALIDATOR)
            status, out = s.run("runner.py", "--markdown", os.path.join(work, "v.md"))
            self.assertEqual(status, 0, out)
            cov = coverage.reached(s.load(), 2)
            self.assertEqual(cov["groups"]["small"], {"n": [5, 1000, 0, 1000],
                                                      "s": [6, 1000, 0, 1000]})
            # The complete group is every test.
            self.assertEqual(cov["groups"]["full"], {"n": [5, 4000000000, 0, 10**18],
                                                     "s": [5, 1000, 0, 10**18]})
            self.assertIn("warning: pairs: n reaches 4,000,000,000 of "
                          "1,000,000,000,000,000,000 in group full", out)
            self.assertIn("warning: pairs: n goes down to 5, not 0, in group small", out)
            self.assertEqual(re.findall(r"^warning: pairs: (.*) in group small$", out, re.M),
                             ["n goes down to 5, not 0,", "s goes down to 6, not 0,"])
            text = read(os.path.join(work, "v.md"))
            self.assertIn("| small | n | 5 | 1,000 | [0, 1,000] | not reached |", text)
            self.assertIn("| small | s | 6 | 1,000 | [0, 1,000] | not reached |", text)

    def test_a_validator_that_reports_nothing_gives_no_coverage(self):
        with tempfile.TemporaryDirectory() as work:
            s = matrix_sandbox(work, FAKE_VALIDATOR.replace("if log:", "if log:\n    sys.exit(2)"))
            status, out = s.run("runner.py", "--markdown", os.path.join(work, "v.md"))
            self.assertEqual(status, 0, out)
            self.assertIn("the validator does not report what it read: no coverage.",
                          read(os.path.join(work, "v.md")))


if __name__ == "__main__":
    unittest.main()
