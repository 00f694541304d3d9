"""What each test proves: the kill matrix (which tests catch which program
and mutant), the smallest proving sub-plan (make minimise), bound coverage
from the validators' overview logs, and the statement-level mutation
operators. Run on a short pairs plan with the real programs, checker,
generator and validator."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(os.environ.get("BUILD_DIR", os.path.join(ROOT, "build")))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import prepared  # noqa: E402
from matrix import coverage, killmatrix  # noqa: E402
from model import package  # noqa: E402
from searches import mutate, mutate_operators  # noqa: E402

PROGRAMS = ["pairs_formula", "pairs_alt", "pairs_unhalved", "pairs_formula32"]
SAMPLES = {"a": "5 7\n", "b": "5 6\n", "c": "1000 1000\n", "d": "3000000000 12\n",
           "e": "4000000000 5\n"}
# pairs_unhalved is WA on a and b, pairs_formula32 on d and e; c catches
# nothing.
PLAN = """small,medium,int32  example  sample a
small,medium,int32  sample b
small,medium,int32  sample c
full  sample d
full  sample e
"""

# A validator that reads n and s and, asked, writes the overview log of the
# form the package's validators write.
FAKE_VALIDATOR = """#!/usr/bin/env python3
import sys
args = sys.argv[1:]
group = args[args.index("--group") + 1] if "--group" in args else "full"
log = args[args.index("--testOverviewLogFileName") + 1] \\
    if "--testOverviewLogFileName" in args else None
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


class Sandbox:
    """A package folder holding pairs with the short plan above, and a build
    folder whose programs, checker and package tools are the real ones."""

    def __init__(self, work, validator=None):
        self.work = work
        self.package = os.path.join(work, "package")
        self.build = os.path.join(work, "build")
        pairs = os.path.join(self.package, "pairs")
        shutil.copytree(os.path.join(ROOT, "package", "pairs"), pairs,
                        ignore=shutil.ignore_patterns("samples", "tests.txt"))
        os.mkdir(os.path.join(pairs, "samples"))
        for name, text in SAMPLES.items():
            write(os.path.join(pairs, "samples", name + ".in"), text)
        self.plan = os.path.join(pairs, "tests.txt")
        write(self.plan, PLAN)
        os.makedirs(os.path.join(self.build, "bin"))
        for prog in PROGRAMS:
            os.symlink(os.path.join(BUILD, "bin", prog), os.path.join(self.build, "bin", prog))
        os.makedirs(os.path.join(self.build, "tools"))
        shutil.copy(os.path.join(BUILD, "tools", "checker"), os.path.join(self.build, "tools"))
        tools = os.path.join(self.build, "package", "pairs")
        os.makedirs(tools)
        os.symlink(os.path.join(BUILD, "package", "pairs", "generator"),
                   os.path.join(tools, "generator"))
        if validator:
            write(os.path.join(tools, "validator"), validator)
            os.chmod(os.path.join(tools, "validator"), 0o755)
        else:
            os.symlink(os.path.join(BUILD, "package", "pairs", "validator"),
                       os.path.join(tools, "validator"))

    def run(self, tool, *args):
        done = subprocess.run([sys.executable, os.path.join(ROOT, "tools", *tool.split("/")),
                               "--build", self.build, "--package", self.package, "--problem",
                               "pairs", "--jobs", str(prepared.jobs()), *args],
                              capture_output=True, text=True, timeout=600)
        return done.returncode, done.stdout + done.stderr

    def load(self):
        return package.load(self.package, "pairs", self.build)

    def fake_mutants(self, killed_by):
        fake_mutants(self.package, self.build, killed_by)


def fake_mutants(package_dir, build, killed_by):
    """A killmatrix.json of pairs_formula with one killed mutant per entry
    of killed_by (the sample names of the tests that kill it), on the tests
    the runner made in build."""
    p = package.load(package_dir, "pairs", build)
    keys = killmatrix.content_keys(p)
    by_sample = {t.source.split()[1]: k for t, k in zip(p.tests, keys)}
    entries = [{"label": f"p.cpp:{i} (constant) a → b", "status": "killed",
                "judged": keys, "kills": [by_sample[s] for s in samples]}
               for i, samples in enumerate(killed_by, 1)]
    path = os.path.join(build, killmatrix.MUTANTS_FILE)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    write(path, json.dumps({"pairs": {"pairs_formula": {
        "checker": killmatrix.file_digest(p.checker), "mutants": entries}}}))


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def read(path):
    with open(path) as f:
        return f.read()


class KillMatrix(unittest.TestCase):
    def test_each_program_and_mutant_with_the_tests_that_catch_it(self):
        with tempfile.TemporaryDirectory() as work:
            s = Sandbox(work)
            status, out = s.run("runner.py")
            self.assertEqual(status, 0, out)
            s.fake_mutants([["c"], ["a", "d"]])
            status, out = s.run("runner.py", "--markdown", os.path.join(work, "v.md"))
            self.assertEqual(status, 0, out)
            text = read(os.path.join(work, "v.md"))
            self.assertIn("| 01 | sample a | 2 | - |", text)
            self.assertIn("| 03 | sample c | 1 | 1 mutant |", text)
            self.assertIn("| pairs_unhalved | 4 | 01 02 04 05 |  |", text)
            self.assertIn("| pairs_formula32 | 2 | 04 05 |  |", text)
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
            s = Sandbox(work)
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
            self.assertEqual(read(s.plan), PLAN, "changed without --apply")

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
            s = Sandbox(work)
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
    def test_overview_lines_read_as_the_validators_write_them(self):
        text = ('"n": min=5 max=7 range=[1, 100000]\n'
                '"length of l": min=1 max=100009 range=[1, 100009] max-value-hit\n'
                '"s": min=0 max=0 range=[0, 10] min-value-hit\n')
        self.assertEqual(coverage.parse(text), {"n": (5, 7, 1, 100000),
                                                "length of l": (1, 100009, 1, 100009),
                                                "s": (0, 0, 0, 10)})
        with self.assertRaisesRegex(ValueError, "cannot read the overview line 'n 5'"):
            coverage.parse("n 5\n")

    def test_a_bound_missed_by_one_is_unreached(self):
        cov = {"problem": "p", "note": None,
               "groups": {"g": {"n": [1, 99999, 1, 100000], "s": [0, 10, 0, 10]}}}
        self.assertEqual(coverage.warnings(cov), ["p: n reaches 99,999 of 100,000 in group g"])
        cov["groups"]["g"]["s"] = [1, 10, 0, 10]
        self.assertEqual(coverage.warnings(cov)[1:], ["p: s goes down to 1, not 0, in group g"])

    def test_bounds_no_test_of_a_group_reaches_are_warnings(self):
        with tempfile.TemporaryDirectory() as work:
            s = Sandbox(work, FAKE_VALIDATOR)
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
            s = Sandbox(work, FAKE_VALIDATOR.replace("if log:", "if log:\n    sys.exit(2)"))
            status, out = s.run("runner.py", "--markdown", os.path.join(work, "v.md"))
            self.assertEqual(status, 0, out)
            self.assertIn("the validator does not report what it read: no coverage.",
                          read(os.path.join(work, "v.md")))


# A line, the variables declared before it (position, name, type), and
# every mutant of the statement families, in order.
STATEMENT_LINES = [
    ("    total += dp[n][j];", [(0, "total", "int"), (0, "n", "int"), (0, "j", "int")],
     [("delete", "    ;"), ("variable", "    j += dp[n][j];"),
      ("arithmetic", "    total -= dp[n][j];"), ("index", "    total += dp[n + 1][j];"),
      ("index", "    total += dp[n - 1][j];"), ("variable", "    total += dp[j][j];"),
      ("index", "    total += dp[n][j + 1];"), ("index", "    total += dp[n][j - 1];"),
      ("variable", "    total += dp[n][n];")]),
    ("        if (x > best) break;", [], [("break", "        if (x > best) ;")]),
    ("    long long a = 0, b = n - 1;", [],
     [("declaration", "    int a = 0; long long b = n - 1;"),
      ("declaration", "    long long a = 0; int b = n - 1;"),
      ("initial", "    long long a = 0, b = 0;"),
      ("arithmetic", "    long long a = 0, b = n + 1;")]),
    ("    for (int i = k; i < n; i++)", [],
     [("loop", "    for (int i = (k + 1); i < n; i++)"),
      ("loop", "    for (int i = (k - 1); i < n; i++)"),
      ("loop", "    for (int i = k; i < (n + 1); i++)"),
      ("loop", "    for (int i = k; i < (n - 1); i++)"),
      ("arithmetic", "    for (int i = k; i < n; i--)")]),
    ("    return max(a, b);", [], [("minmax", "    return min(a, b);")]),
    ("static void *entry(void *) {", [], []),
]

FUNCTION = "int f(int n) {\n    int a = n;\n    a = a * 2;\n    n = n + a;\n    return n;\n}\n"


class StatementOperators(unittest.TestCase):
    def test_each_family_mutates_its_places(self):
        for line, variables, want in STATEMENT_LINES:
            with self.subTest(line=line):
                toks, _ = mutate.tokens(line, False)
                self.assertEqual(mutate_operators.line_mutants(line, toks, variables, False),
                                 want)

    def test_swaps_and_variables_of_a_function(self):
        found = [m[1:] for m in mutate.mutants(FUNCTION, lambda k: True, "statement")]
        self.assertEqual(found, [
            ("initial", "    int a = n;", "    int a = 0;"),
            ("delete", "    a = a * 2;", "    ;"),
            ("variable", "    a = a * 2;", "    n = a * 2;"),
            ("variable", "    a = a * 2;", "    a = n * 2;"),
            ("arithmetic", "    a = a * 2;", "    a = a / 2;"),
            ("swap", "    a = a * 2;\n    n = n + a;", "    n = n + a;\n    a = a * 2;"),
            ("delete", "    n = n + a;", "    ;"),
            ("variable", "    n = n + a;", "    a = n + a;"),
            ("variable", "    n = n + a;", "    n = a + a;"),
            ("arithmetic", "    n = n + a;", "    n = n - a;"),
            ("variable", "    n = n + a;", "    n = n + n;"),
            ("variable", "    return n;", "    return a;")])
        swapped = mutate.apply(FUNCTION.splitlines(keepends=True), 2, found[5][1], found[5][2])
        self.assertEqual(swapped, FUNCTION.replace("    a = a * 2;\n    n = n + a;\n",
                                                   "    n = n + a;\n    a = a * 2;\n"))

    def test_a_programs_headers_are_mutated_but_the_platform_layer(self):
        source = os.path.join(ROOT, "arithnumbers", "arithnumbers_full.cpp")
        with open(os.path.join(BUILD, "single", "arithnumbers", "arithnumbers_full.cpp")) as f:
            text = f.read()
        for scope, files in (("own", {"arithnumbers_full.cpp"}),
                             ("project", {"arithnumbers_full.cpp", "digit_dp.h"}),
                             ("all", {"arithnumbers_full.cpp", "digit_dp.h", "stack.h"})):
            with self.subTest(scope=scope):
                chosen, origins = mutate.own_lines(source, [], text, scope)
                found = mutate.mutants(text, chosen, "token")
                self.assertEqual({os.path.basename(origins[m[0]][0]) for m in found}, files)


if __name__ == "__main__":
    unittest.main()
