"""A problem is one folder: a made-up problem (read a number, write it
doubled) added to a copy of the tree goes through the build, the verdict
matrix, stress and the benchmark with no tool changed; and one made by
make new-problem from the templates passes make, the statement tests and
every export's read-back, touching no other file.

The copy holds the build files, the tools, the platform layer and the test
helpers, and the new problem alone: the other problems and the GoogleTest
programs would only lengthen its build."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
JOBS = os.environ.get("JOBS") or "2"

NEW_PROBLEM = {
    "double/double_ref.cpp": """\
// double_ref: writes twice the number it reads, in 64 bits. Constant time.
#include <cstdio>
#include "../common/stack.h"

int solve() {
    freopen("double.in", "r", stdin);
    freopen("double.out", "w", stdout);
    long long n = 0;
    if (scanf("%lld", &n) != 1)
        return 1;
    printf("%lld\\n", 2 * n);
    return 0;
}

int main() {
    return run_on_stack(solve);
}
""",
    "double/double_u32.cpp": """\
// double_u32: doubles in 32-bit unsigned arithmetic. Constant time.
// Wrong from n = 2^31 on, where twice the number wraps around.
#include <cstdio>
#include "../common/stack.h"

int solve() {
    freopen("double.in", "r", stdin);
    freopen("double.out", "w", stdout);
    long long n = 0;
    if (scanf("%lld", &n) != 1)
        return 1;
    unsigned v = (unsigned)n;  // deliberately 32 bits
    printf("%u\\n", 2 * v);
    return 0;
}

int main() {
    return run_on_stack(solve);
}
""",
    "package/double/problem.txt": """\
# Write twice the number read; 0 <= n <= 10^10.
main double_ref
groups small full
points small 40 full 60
time 1
memory 256
stress-size max 1..8589934592*2 10000000000
stress-mode random
bench-test largest generator random max=10000000000 seed=3
bench-floor double_ref floor_double
bounds small  $n \\le 1000$
bounds full   no additional constraints
""",
    "package/double/statement.md": """\
# Double

{{limits}}

Write twice the number $n$.

## Input

The only line of {{input}} holds $n$ ($0 \\le n \\le 10^{10}$).

## Output

Write to {{output}} the number $2n$.

## Subtasks

{{subtasks}}

## Examples

{{examples}}
""",
    "package/double/tests.txt": """\
# small: n <= 1000
small  example  sample 01    # zero
small  generator random max=1000 seed=1
full   sample 02    # 2^31, where 32 bits wrap around
full   generator random max=10000000000 seed=2
""",
    "package/double/verdicts.txt": """\
double_ref  *      OK     -   main solution
double_u32  small  OK     -   small values fit 32 bits
double_u32  full   OK,WA  WA  twice a number from 2^31 on wraps around
double_ref  score  100
double_u32  score  40
""",
    "package/double/samples/01.in": "0\n",
    "package/double/samples/02.in": "2147483648\n",
    "package/double/generator.cpp": """\
// Generator of double tests: one number.
//   generator random max=M seed=S   n uniform in [0, M]
#include <cstdio>
#include "args.h"
#include "random.h"

int main(int argc, char **argv) {
    arg_parse(argc, argv);
    long long max = arg_int("max", 10000000000LL, 0, 10000000000LL);
    rnd_seed(arg_int("seed", 1));
    if (arg_mode != "random")
        arg_fail("unknown mode " + arg_mode);
    arg_finish();
    printf("%lld\\n", (long long)rnd_int(0, max));
    return 0;
}
""",
    "package/double/validator.cpp": """\
// Validator of double tests: "n\\n" with 0 <= n <= 10^10; small: n <= 1000.
#include "reader.h"

int main(int argc, char **argv) {
    std::string group = reader_group(argc, argv, {"small", "full"});
    reader_open();
    read_int("n", 0, group == "small" ? 1000 : 10000000000LL);
    read_eoln();
    read_eof();
    return 0;
}
""",
    "package/double/floors/floor_double.cpp": """\
// floor_double: the input and output of double_ref without its work.
#include <cstdio>
#include "../../../common/stack.h"

int solve() {
    freopen("double.in", "r", stdin);
    freopen("double.out", "w", stdout);
    long long n = 0;
    if (scanf("%lld", &n) != 1)
        return 1;
    printf("%lld\\n", n);
    return 0;
}

int main() {
    return run_on_stack(solve);
}
""",
}


def copy_tree(work):
    """A copy of the tree without its problems and GoogleTest programs."""
    tree = os.path.join(work, "tree")
    os.makedirs(os.path.join(tree, "package"))
    for name in ("CMakeLists.txt", "Makefile"):
        shutil.copy(os.path.join(ROOT, name), tree)
    for name in ("common", "tools"):
        shutil.copytree(os.path.join(ROOT, name), os.path.join(tree, name),
                        ignore=shutil.ignore_patterns("__pycache__"))
    shutil.copytree(os.path.join(ROOT, "tests"), os.path.join(tree, "tests"),
                    ignore=shutil.ignore_patterns("*_test.cpp", "__pycache__"))
    return tree


def make_in(tree):
    def make(*args):
        done = subprocess.run(["make", "--no-print-directory", f"JOBS={JOBS}", *args],
                              cwd=tree, capture_output=True, timeout=900)
        out = done.stdout.decode()
        return done.returncode, out, out + done.stderr.decode()
    return make


def snapshot(tree):
    """Every file of the tree outside its build folder, with its bytes."""
    files = {}
    for where, folders, names in os.walk(tree):
        folders[:] = [f for f in folders if f not in ("build", "__pycache__")]
        for name in names:
            path = os.path.join(where, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, tree)] = f.read()
    return files


class AddingAProblem(unittest.TestCase):
    def test_made_up_problem_goes_through_every_tool(self):
        with tempfile.TemporaryDirectory(prefix="newproblem.") as work:
            tree = copy_tree(work)
            for name, text in NEW_PROBLEM.items():
                path = os.path.join(tree, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)
            make = make_in(tree)

            code, out, everything = make()
            self.assertEqual(code, 0, everything)
            self.assertIn("every expectation holds", out.splitlines(), everything)
            self.assertIn("double: 4 tests (small 2, full 2); limits 1 s CPU, 256 MiB; "
                          "main solution double_ref", out)
            # The rows of the matrix: verdict counts per group (their cost in
            # brackets left out), then the score.
            rows = [re.sub(r"\([^)]*\)", "", line).split() for line in out.splitlines()]
            self.assertIn(["double_ref", "OK", "2", "OK", "2", "100"], rows, everything)
            self.assertIn(["double_u32", "OK", "2", "OK", "1", "WA", "1", "40"], rows, everything)

            code, out, everything = make("stress", "ARGS=double double_u32 --seeds 5")
            self.assertEqual(code, 0, everything)
            self.assertIn("smallest counterexample found: 11 bytes", out)
            self.assertIn("input:\n2147483648\ndouble_ref wrote:\n4294967296\n"
                          "double_u32 wrote:\n0\n", out)
            self.assertEqual(out.splitlines()[-1],
                             "stress: double_u32 and double_ref differ on the test above",
                             everything)

            code, out, everything = make("bench", "ARGS=--runs 1")
            self.assertEqual(code, 0, everything)
            rows = [line.split() for line in out.splitlines()]
            self.assertIn(["double_ref", "double", "largest", "floor_double"],
                          [row[:4] for row in rows], everything)


# The files make new-problem NAME=sum writes, and nothing else.
SUM_FILES = sorted(
    [os.path.join("package", "sum", f) for f in
     ("problem.txt", "tests.txt", "verdicts.txt", "statement.md", "generator.cpp",
      "validator.cpp", "samples/01.in", "samples/02.in", "samples/03.in",
      "floors/floor_sum.cpp")] +
    [os.path.join("sum", f) for f in ("sum_ref.cpp", "sum_int32.cpp")])


class NewProblemCommand(unittest.TestCase):
    def test_templates_pass_make_and_the_tests_of_every_problem_at_once(self):
        with tempfile.TemporaryDirectory(prefix="newproblem.") as work:
            tree = copy_tree(work)
            make = make_in(tree)
            before = snapshot(tree)
            for args, message in [
                ([], "usage: make new-problem NAME=x"),
                (["NAME=Sum"], "new-problem: 'Sum' is not a problem name: lower-case letters "
                               "and digits, starting with a letter"),
                (["NAME=sum_two"], "new-problem: 'sum_two' is not a problem name"),
            ]:
                with self.subTest(args=args):
                    code, _, everything = make("new-problem", *args)
                    self.assertEqual(code, 2, everything)
                    self.assertIn(message, everything)
                    self.assertEqual(snapshot(tree), before)

            code, out, everything = make("new-problem", "NAME=sum")
            self.assertEqual(code, 0, everything)
            after = snapshot(tree)
            self.assertEqual(sorted(set(after) - set(before)), SUM_FILES)
            self.assertEqual({k: after[k] for k in before}, before)
            for name in SUM_FILES:
                self.assertIn(f"wrote {name}\n", out)
                self.assertNotIn(b"@name@", after[name], name)
            code, _, everything = make("new-problem", "NAME=sum")
            self.assertEqual(code, 2, everything)
            self.assertIn("new-problem: package/sum exists already", everything)

            code, out, everything = make()
            self.assertEqual(code, 0, everything)
            self.assertIn("every expectation holds", out.splitlines(), everything)
            rows = [re.sub(r"\([^)]*\)", "", line).split() for line in out.splitlines()]
            self.assertIn(["sum_ref", "OK", "3", "OK", "2", "100"], rows, everything)
            self.assertIn(["sum_int32", "OK", "3", "WA", "2", "30"], rows, everything)
            shots = os.listdir(os.path.join(tree, "build", "statements", "shots"))
            self.assertEqual(sorted(shots), ["sum-html.png", "sum-pdf-1.png"])

            # The tests that go through every problem, on this one: the
            # statements and every export, read back.
            build = os.path.join(tree, "build")
            for command in (["tests/statement_test.py", "Rendering", "Exports"],
                            ["tests/export_test.py"], ["tests/export_cms_test.py"]):
                with self.subTest(test=command[0]):
                    done = subprocess.run([sys.executable, *command], cwd=tree,
                                          env=dict(os.environ, BUILD_DIR=build, JOBS=JOBS),
                                          capture_output=True, timeout=900)
                    self.assertEqual(done.returncode, 0, done.stderr.decode()[-3000:])


if __name__ == "__main__":
    unittest.main()
