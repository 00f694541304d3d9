"""What each test proves, the parts that need no package: the validators'
overview lines read, a bound missed by one, the statement-level mutation
operators, and on a made-up problem what catches a program and what the
smallest sub-plan keeps. The kill matrix, the smallest proving sub-plan (make
minimise) and bound coverage on a real package are tested by a problem's
own package/<problem>/tools_test.py."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from matrix import coverage, killmatrix, minimise  # noqa: E402
from model import package  # noqa: E402
from sandbox import judge  # noqa: E402
from searches import mutate, mutate_operators  # noqa: E402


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

    def test_variables_of_the_types_a_source_names_itself(self):
        """typedef, using and struct names are types: their variables are
        replaced by others of their type (an alias of a built-in type is
        that type), the names themselves never, and a declaration with
        such a type is neither deleted, swapped nor given 0 unless its type
        is a number."""
        found = [m[1:] for m in mutate.mutants(OWN_TYPES, lambda k: True, "statement")]
        self.assertEqual(found, [
            ("declaration", "    u x = r.lo, y = x;", "    unsigned short x = r.lo; u y = x;"),
            ("declaration", "    u x = r.lo, y = x;", "    u x = r.lo; unsigned short y = x;"),
            ("initial", "    u x = r.lo, y = x;", "    u x = 0, y = x;"),
            ("initial", "    u x = r.lo, y = x;", "    u x = r.lo, y = 0;"),
            ("variable", "    return a + b + q.second + s.hi + y;",
             "    return b + b + q.second + s.hi + y;"),
            ("arithmetic", "    return a + b + q.second + s.hi + y;",
             "    return a - b + q.second + s.hi + y;"),
            ("variable", "    return a + b + q.second + s.hi + y;",
             "    return a + a + q.second + s.hi + y;"),
            ("arithmetic", "    return a + b + q.second + s.hi + y;",
             "    return a + b - q.second + s.hi + y;"),
            ("variable", "    return a + b + q.second + s.hi + y;",
             "    return a + b + p.second + s.hi + y;"),
            ("arithmetic", "    return a + b + q.second + s.hi + y;",
             "    return a + b + q.second - s.hi + y;"),
            ("variable", "    return a + b + q.second + s.hi + y;",
             "    return a + b + q.second + r.hi + y;"),
            ("arithmetic", "    return a + b + q.second + s.hi + y;",
             "    return a + b + q.second + s.hi - y;"),
            ("variable", "    return a + b + q.second + s.hi + y;",
             "    return a + b + q.second + s.hi + x;")])
        # Each of them compiles, as a mutant that names a type where a
        # variable stands never would.
        lines = OWN_TYPES.splitlines(keepends=True)
        program = "#include <utility>\nusing namespace std;\n"
        with tempfile.TemporaryDirectory() as work:
            source = os.path.join(work, "mutant.cpp")
            for k, operator, old, new in mutate.mutants(OWN_TYPES, lambda k: True, "all"):
                with self.subTest(operator=operator, line=new):
                    with open(source, "w") as f:
                        f.write(program + mutate.apply(lines, k, old, new))
                    done = subprocess.run(["g++", "-std=c++17", "-fsyntax-only", source],
                                          capture_output=True, text=True, timeout=120)
                    self.assertEqual(done.returncode, 0, done.stderr)
        aliases = [m[1:] for m in mutate.mutants("using ll = long long;\nll n;\n",
                                                 lambda k: True, "token")]
        self.assertEqual(aliases, [("type", "using ll = long long;", "using ll = int;"),
                                   ("type", "ll n;", "int n;")])


# Contest-style declarations: aliases of a built-in type, of a pair, a
# struct of the program's own, parameters of several types.
OWN_TYPES = """\
typedef long long ll;
typedef pair<int, int> pii;
using u = unsigned;
struct range { u lo, hi; };
ll f(ll a, range r, long long b) {
    pii p = {1, 2}, q = p;
    u x = r.lo, y = x;
    range s = r;
    return a + b + q.second + s.hi + y;
}
"""


def made_up(expectations, examples=(1,)):
    """Four tests in groups small, small, full, full; expectations maps a
    program to the verdicts permitted on every group."""
    p = package.Problem(name="made", root="", build="", main="main", groups=["small", "full"])
    p.tests = [package.Test(n, [g], f"sample {n:02d}", n, example=n in examples)
               for n, g in enumerate(["small", "small", "full", "full"], 1)]
    p.expectations = {prog: {g: package.Expectation(set(permitted.split(",")), set(), "", 1)
                             for g in p.groups}
                      for prog, permitted in expectations.items()}
    return p


def runs(rows):
    """{program: {test number: Run}} of rows 'VERDICT VERDICT ...'."""
    return {prog: {n: judge.Run(verdict=v) for n, v in enumerate(row.split(), 1)}
            for prog, row in rows.items()}


class WhatCatchesAProgram(unittest.TestCase):
    def setUp(self):
        self.build = tempfile.mkdtemp(prefix="matrix_test.")
        self.addCleanup(shutil.rmtree, self.build)

    def test_every_failing_verdict_is_a_catch(self):
        """A must-fail program is caught wherever it is not OK, whichever
        verdict: one that is only TL, one only RE, one only ML, one WA."""
        rows = {"main": "OK OK OK OK", "slow": "OK TL OK TL", "crash": "RE OK OK OK",
                "big": "OK OK ML OK", "wrong": "OK OK OK WA"}
        p = made_up({"main": "OK", "slow": "OK,TL", "crash": "OK,RE", "big": "OK,ML",
                     "wrong": "OK,WA"})
        caught, stale = killmatrix.catches(p, list(rows), runs(rows), self.build)
        self.assertEqual(caught, {("program", "slow"): [2, 4], ("program", "crash"): [1],
                                  ("program", "big"): [3], ("program", "wrong"): [4]})
        self.assertEqual(stale, 0)


class SmallestSubPlan(unittest.TestCase):
    def test_the_examples_stay_though_other_tests_prove_all_they_do(self):
        """Test 2 proves everything test 1 does, and more; test 1 is the
        statement's example and stays."""
        p = made_up({"main": "OK"})
        wanted = [("group small keeps a test", {1, 2}), ("group full keeps a test", {3, 4}),
                  ("wrong is WA on small", {2})]
        cost = {1: 0.0, 2: 0.0, 3: 0.0, 4: 0.0}
        self.assertEqual(minimise.cover(p, wanted, cost), {1, 2, 3})
        p = made_up({"main": "OK"}, examples=(1, 4))
        self.assertEqual(minimise.cover(p, wanted, cost), {1, 2, 4})
        p = made_up({"main": "OK"}, examples=())
        self.assertEqual(minimise.cover(p, wanted, cost), {2, 3})

    def test_a_tl_that_passes_at_twice_the_limit_stands_in_only_where_no_other_does(self):
        """slow must be TL on full: test 3's TL passed at twice the limit (a
        quieter machine may judge it OK), test 4's did not, so only test 4
        meets the need; where every TL is such a one, they all still do."""
        build = tempfile.mkdtemp(prefix="matrix_test.")
        self.addCleanup(shutil.rmtree, build)
        p = made_up({"main": "OK", "slow": "OK,TL"})
        p.expectations["slow"]["full"].required = {"TL"}

        def needs_of(at_double):
            results = runs({"main": "OK OK OK OK", "slow": "OK OK TL TL"})
            for n, verdict in zip((3, 4), at_double):
                results["slow"][n].at_double = verdict
            return {text: s for text, s in minimise.needs(p, ["main", "slow"], results, build)
                    if text.startswith("slow")}
        self.assertEqual(needs_of(["OK", "TL"]), {"slow is TL on group full": {4},
                                                  "slow loses the points of full": {4}})
        self.assertEqual(needs_of(["OK", "OK"]), {"slow is TL on group full": {3, 4},
                                                  "slow loses the points of full": {3, 4}})


if __name__ == "__main__":
    unittest.main()
