"""A setter's second problem, walked through every command: `target` (n
values and a target S; any two indices whose values sum to S, or -1),
three groups, its own checker, a sorting solution, a Python solution under
a time factor of its language, a quadratic one that must be TL on the
largest tests and a wrong one (it may take one index twice), added to a
copy of the tree as a setter adds it. make, make stress, make minimise,
make export, make report, make bench and make clean each run to the end
on it, as the user running the suite and, for root, again as uid 65534 in
a copy of its own; the statement and export tests of make test once, as
uid 65534 for root (root runs them on the problems of new_problem_test.py),
else as the suite's user.

Nothing here depends on how fast the machine is: the quadratic program
needs some 10^10 steps on the tests where it must be TL, about twenty
times its extended limit, and the other programs need a small part of
theirs."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from new_problem_test import copy_tree, make_in, matrix_rows, side_by_side  # noqa: E402

JOBS = os.environ.get("JOBS") or "2"
NOBODY = 65534

TARGET = {
    "package/target/problem.txt": """\
# Two values that sum to S: n <= 200000 values and a target S.
main target_sort
checker checker.cpp
groups small medium full
points small 20 medium 30 full 50
time 0.5
memory 256
time-factor python3 5
stress-size n 2..200000*4
stress-mode random max=10
bench-test largest generator random n=200000 max=1000000000 seed=9
bench-floor target_sort floor_target
bench-floor target_hash floor_target
bounds small   $n \\le 1000$
bounds medium  $n \\le 20\\,000$
bounds full    no additional constraints
""",
    "package/target/tests.txt": """\
small,medium  example  sample 01    # 2 + 7
small,medium  example  sample 02    # no two values sum to S
small,medium  sample 03             # 3 + 3, but only one 3
small,medium  generator random n=1000 max=10 seed=1
small,medium  generator none n=1000 max=1000 seed=2
medium  generator random n=20000 max=1000000000 seed=3
medium  generator none n=20000 max=1000000000 seed=4
full    generator random n=200000 max=1000000000 seed=5
full    generator none n=200000 max=1000000000 seed=6
full    generator none n=200000 max=1000000000 seed=7
""",
    "package/target/samples/01.in": "4 9\n2 7 11 15\n",
    "package/target/samples/02.in": "3 5\n1 1 1\n",
    "package/target/samples/03.in": "3 6\n3 1 8\n",
    "package/target/verdicts.txt": """\
target_sort   *       OK     -   main solution: sorted values, two pointers
target_hash   *       OK     -   the values seen so far in a dictionary
target_n2     small   OK     -   quadratic, fast enough for n <= 1000
target_n2     medium  OK,TL  -   quadratic: 2 * 10^8 steps at n = 20000
target_n2     full    OK,TL  TL  quadratic: 2 * 10^10 steps without an answer
target_twice  *       OK,WA  -   takes one index twice where twice its value is S
target_twice  any     OK,WA  WA  takes one index twice where twice its value is S
target_sort   score  100
target_hash   score  100
target_n2     score  20-50
target_twice  score  0
""",
    "package/target/selftests.txt": """\
validator  valid    two.in
validator  invalid  zero.in
checker    OK       two.in  reversed.out
checker    WA       two.in  same.out
checker    WA       two.in  none.out
""",
    "package/target/selftests/two.in": "2 4\n1 3\n",
    "package/target/selftests/zero.in": "0 4\n\n",
    "package/target/selftests/reversed.out": "2 1\n",
    "package/target/selftests/same.out": "1 1\n",
    "package/target/selftests/none.out": "-1\n",
    "package/target/generator.cpp": """\
// Generator of target tests: n values and a target S.
//   generator random n=N max=M seed=S   values uniform in [-M, M]; S the sum
//                                       of two of them picked independently
//                                       (now and then one of them twice)
//   generator none n=N max=M seed=S     even values in [-M, M], S odd: no
//                                       two values sum to S
#include <cstdio>
#include <vector>
#include "args.h"
#include "random.h"

int main(int argc, char **argv) {
    arg_parse(argc, argv);
    long long n = arg_int("n", 10, 1, 200000);
    long long max = arg_int("max", 1000000000, 1, 1000000000);
    rnd_seed(arg_int("seed", 1));
    if (arg_mode != "random" && arg_mode != "none")
        arg_fail("unknown mode " + arg_mode);
    arg_finish();
    std::vector<long long> a(n);
    long long s;
    if (arg_mode == "random") {
        for (auto &x : a)
            x = rnd_int(-max, max);
        s = a[rnd_below(n)] + a[rnd_below(n)];
    } else {
        for (auto &x : a)
            x = 2 * rnd_int(-max / 2, max / 2);
        s = 2 * rnd_int(-max / 2, max / 2) + 1;
    }
    printf("%lld %lld\\n", n, s);
    for (long long i = 0; i < n; i++)
        printf("%lld%c", a[i], i + 1 < n ? ' ' : '\\n');
    return 0;
}
""",
    "package/target/validator.cpp": """\
// Validator of target tests: "n S" then n values; 1 <= n <= 200000,
// |a_i| <= 10^9, |S| <= 2 * 10^9; small: n <= 1000, medium: n <= 20000.
#include "reader.h"

int main(int argc, char **argv) {
    std::string group = reader_group(argc, argv, {"small", "medium", "full"});
    reader_open();
    long long limit = group == "small" ? 1000 : group == "medium" ? 20000 : 200000;
    long long n = read_int("n", 1, limit);
    read_blank();
    read_int("S", -2000000000LL, 2000000000LL);
    read_eoln();
    for (long long i = 0; i < n; i++) {
        read_int("a_i", -1000000000, 1000000000);
        if (i + 1 < n)
            read_blank();
    }
    read_eoln();
    read_eof();
    return VALID_EXIT;
}
""",
    "package/target/checker.cpp": """\
// Checker of target: two indices i != j with a_i + a_j = S, or -1 when the
// answer says there are none.
#include <vector>
#include "checker.h"

void check() {
    long long n = read_int("n", 1, 200000);
    read_blank();
    long long s = read_int("S", -2000000000LL, 2000000000LL);
    read_eoln();
    std::vector<long long> a(n + 1);
    for (long long i = 1; i <= n; i++) {
        a[i] = read_int("a_i", -1000000000, 1000000000);
        if (i < n)
            read_blank();
    }
    read_eoln();
    read_eof();
    read_answer();
    bool possible = next_int("the answer's first index", -1, n) != -1;
    read_output();
    long long i = next_int("i", -1, n);
    if (i == -1) {
        no_more_tokens();
        if (possible)
            check_wrong("-1, but two values sum to S");
        check_accept("-1");
    }
    if (i == 0)
        check_wrong("i = 0 is no index");
    long long j = next_int("j", 1, n);
    no_more_tokens();
    if (i == j)
        check_wrong("i = j = " + std::to_string(i));
    if (a[i] + a[j] != s)
        check_wrong("a_i + a_j = " + std::to_string(a[i] + a[j]) + ", not S = " +
                    std::to_string(s));
    if (!possible)
        check_fail("the answer says -1, but a_i + a_j = S");
    check_accept(std::to_string(i) + " " + std::to_string(j));
}
""",
    "package/target/hooks.py": '''\
BOUND_PROBES = [
    ("small", "bounds", r"n \\le 1000", "1000 0\\n" + " ".join(["0"] * 1000) + "\\n",
     "1001 0\\n" + " ".join(["0"] * 1001) + "\\n"),
    ("medium", "bounds", r"n \\le 20\\,000", "20000 0\\n" + " ".join(["0"] * 20000) + "\\n",
     "20001 0\\n" + " ".join(["0"] * 20001) + "\\n"),
    ("full", "input", r"200\\,000", "1 0\\n1000000000\\n", "1 0\\n1000000001\\n"),
]
''',
    "package/target/statement.md": """\
# Target

{{limits}}

Find two of the $n$ values that sum to $S$.

## Input

The first line of {{input}} holds $n$ and $S$ ($1 \\le n \\le 200\\,000$,
$|S| \\le 2 \\cdot 10^9$), the second the values $a_1, \\ldots, a_n$
($|a_i| \\le 10^9$).

## Output

Write to {{output}} two indices $i \\ne j$ with $a_i + a_j = S$, any such
pair, or $-1$ when there is none.

## Subtasks

{{subtasks}}

## Examples

{{examples}}

## Notes

In the second example no two values sum to $5$.
""",
    "package/target/floors/floor_target.cpp": """\
// floor_target: the input and output of target_sort without its work.
#include <cstdio>

int main() {
    freopen("target.in", "r", stdin);
    freopen("target.out", "w", stdout);
    int n = 0;
    long long s = 0, x = 0;
    if (scanf("%d %lld", &n, &s) != 2)
        return 1;
    for (int i = 0; i < n; i++)
        if (scanf("%lld", &x) != 1)
            return 1;
    printf("-1\\n");
    return 0;
}
""",
    "target/target_sort.cpp": """\
// target_sort: the values sorted with their indices, then two pointers from
// both ends. O(n log n).
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

int main() {
    freopen("target.in", "r", stdin);
    freopen("target.out", "w", stdout);
    int n = 0;
    long long s = 0;
    if (scanf("%d %lld", &n, &s) != 2)
        return 1;
    std::vector<std::pair<long long, int>> a(n);
    for (int i = 0; i < n; i++) {
        if (scanf("%lld", &a[i].first) != 1)
            return 1;
        a[i].second = i + 1;
    }
    std::sort(a.begin(), a.end());
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        long long sum = a[lo].first + a[hi].first;
        if (sum == s) {
            printf("%d %d\\n", a[lo].second, a[hi].second);
            return 0;
        }
        if (sum < s)
            lo++;
        else
            hi--;
    }
    printf("-1\\n");
    return 0;
}
""",
    "target/target_twice.cpp": """\
// target_twice: two pointers as target_sort, until the pointers meet.
// Wrong where no two values sum to S but twice one of them does: it takes
// that index twice.
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

int main() {
    freopen("target.in", "r", stdin);
    freopen("target.out", "w", stdout);
    int n = 0;
    long long s = 0;
    if (scanf("%d %lld", &n, &s) != 2)
        return 1;
    std::vector<std::pair<long long, int>> a(n);
    for (int i = 0; i < n; i++) {
        if (scanf("%lld", &a[i].first) != 1)
            return 1;
        a[i].second = i + 1;
    }
    std::sort(a.begin(), a.end());
    int lo = 0, hi = n - 1;
    while (lo <= hi) {  // deliberately lets the pointers meet
        long long sum = a[lo].first + a[hi].first;
        if (sum == s) {
            printf("%d %d\\n", a[lo].second, a[hi].second);
            return 0;
        }
        if (sum < s)
            lo++;
        else
            hi--;
    }
    printf("-1\\n");
    return 0;
}
""",
    "target/target_n2.cpp": """\
// target_n2: every pair of indices in turn. O(n^2): too slow for n = 200000.
#include <cstdio>
#include <vector>

int main() {
    freopen("target.in", "r", stdin);
    freopen("target.out", "w", stdout);
    int n = 0;
    long long s = 0;
    if (scanf("%d %lld", &n, &s) != 2)
        return 1;
    std::vector<long long> a(n);
    for (auto &x : a)
        if (scanf("%lld", &x) != 1)
            return 1;
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++)
            if (a[i] + a[j] == s) {
                printf("%d %d\\n", i + 1, j + 1);
                return 0;
            }
    printf("-1\\n");
    return 0;
}
""",
    "target/target_hash.py": """\
# target_hash: each value looked up as S minus a value seen before, in a
# dictionary. Linear.
with open("target.in") as f:
    n, s, *a = map(int, f.read().split())
seen = {}
answer = "-1"
for i, x in enumerate(a, 1):
    if s - x in seen:
        answer = f"{seen[s - x]} {i}"
        break
    seen.setdefault(x, i)
with open("target.out", "w") as f:
    f.write(answer + "\\n")
""",
}


def writable_copy(work):
    """A copy of the tree with the problem added, that uid 65534 may write
    when the suite runs as root."""
    tree = copy_tree(work)
    for name, text in TARGET.items():
        path = os.path.join(tree, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    return tree


def give_to_nobody(tree):
    """The copy, and the folder it lies in, owned by uid 65534."""
    for where, folders, names in os.walk(os.path.dirname(tree)):
        for name in folders + names + ["."]:
            os.lchown(os.path.join(where, name), NOBODY, NOBODY)


def as_user(user, command):
    return command if user is None else \
        ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups", *command]


class WalkThrough(unittest.TestCase):
    """Every command to the end, once per user."""

    def walk(self, tree, user=None):
        make = make_in(tree, user)
        code, out, everything = make()
        self.assertEqual(code, 0, everything)
        self.assertIn("every expectation holds", out.splitlines(), everything)
        self.assertIn("target: the declared tests hold (2 of the validator, 3 of the checker)",
                      out.splitlines(), everything)
        self.assertIn("target: 10 tests (small 5, medium 7, full 3); limits 0.5 s CPU "
                      "(python3 x5), 256 MiB; main solution target_sort", out, everything)
        rows = matrix_rows(out)
        for row in (["target_sort", "OK", "5", "OK", "7", "OK", "3", "100"],
                    ["target_hash", "OK", "5", "OK", "7", "OK", "3", "100"]):
            self.assertIn(row, rows, everything)
        self.assertRegex(out, r"\ntarget_n2 +OK 5 .*TL [123] .*\d\d\n")

        code, out, everything = make("stress", "ARGS=target target_twice --seconds 60")
        self.assertEqual(code, 0, everything)
        self.assertEqual(out.splitlines()[-1],
                         "stress: target_twice and target_sort differ on the test above",
                         everything)
        self.assertRegex(out, r"target_twice wrote:\n(\d+) \1\n")

        code, out, everything = make("minimise")
        self.assertEqual(code, 0, everything)
        self.assertRegex(out, r"target: \d+ of 10 tests prove every expectation")

        code, out, everything = make("export")
        self.assertEqual(code, 0, everything)
        self.assertIn("note: target: no target holds the time factor of python3 (x5)", out)
        export = os.path.join(tree, "build", "export")
        for where in ("polygon/target/files/check.cpp", "cms/target/check/checker",
                      "kattis/target/output_validators/validator.cpp"):
            self.assertTrue(os.path.isfile(os.path.join(export, where)), where)

        code, out, everything = make("report")
        self.assertEqual(code, 0, everything)
        with open(os.path.join(tree, "build", "report.md")) as f:
            report = f.read()
        self.assertIn("- **target_twice**, WA: test 03", report)

        code, out, everything = make("bench", "ARGS=--runs 1")
        self.assertEqual(code, 0, everything)
        rows = [line.split()[:4] for line in out.splitlines()]
        for prog in ("target_sort", "target_hash"):
            self.assertIn([prog, "target", "largest", "floor_target"], rows, everything)

        with open(os.path.join(tree, "build", "statements", "target.html")) as f:
            self.assertIn("Python 3: 2.5 seconds", f.read())
        build = os.path.join(tree, "build")
        # The statement and export tests read the files back, whatever user
        # wrote them: for root they run in uid 65534's walk alone (root runs
        # them on the problems of new_problem_test.py).
        if user is not None or os.geteuid() != 0:
            commands = (["tests/statement_test.py", "Bounds", "Rendering", "Exports"],
                        ["tests/export_test.py"], ["tests/export_cms_test.py"])
            # side by side: each writes its exports from a private copy of the build
            runs = side_by_side([as_user(user, [sys.executable, *command])
                                 for command in commands], cwd=tree,
                                env=dict(os.environ, BUILD_DIR=build, JOBS=JOBS, HOME=tree),
                                timeout=900)
            for command, done in zip(commands, runs):
                self.assertEqual(done.returncode, 0,
                                 f"{command}: " + done.stderr.decode()[-3000:])

        # The wrong program removed, with its expectations: its binary left
        # in the build blocks nothing; make clean removes the build.
        os.unlink(os.path.join(tree, "target", "target_twice.cpp"))
        verdicts = os.path.join(tree, "package", "target", "verdicts.txt")
        with open(verdicts) as f:
            kept = [line for line in f if not line.startswith("target_twice")]
        with open(verdicts, "w") as f:
            f.writelines(kept)
        code, out, everything = make()
        self.assertEqual(code, 0, everything)
        self.assertIn("every expectation holds", out.splitlines(), everything)
        self.assertNotIn("target_twice", out, everything)
        code, out, everything = make("clean")
        self.assertEqual(code, 0, everything)
        self.assertFalse(os.path.exists(build))

    def test_every_command_as_the_suites_user(self):
        with tempfile.TemporaryDirectory(prefix="walkthrough.") as work:
            self.walk(writable_copy(work))

    @unittest.skipUnless(os.geteuid() == 0, "only root can run as uid 65534")
    def test_every_command_as_uid_65534(self):
        with tempfile.TemporaryDirectory(prefix="walkthrough.") as work:
            os.chmod(work, 0o755)
            tree = writable_copy(os.path.join(work, "nobody"))
            give_to_nobody(tree)
            self.walk(tree, NOBODY)


if __name__ == "__main__":
    unittest.main()
