"""A problem is one folder: made-up problems added to a copy of the tree go
through the build, the verdict matrix, stress, the benchmark and every
export's read-back with no tool changed: `double` (read a number, write it
doubled; a Python brute force and a wrong Python program beside the C++
ones), `split` (any pair summing to s: several valid answers, its own
checker reading the input) and `third` (n / 3 within 10^-6: a float answer,
its own checker); and one made by make new-problem from the templates
passes make, the statement tests and every export's read-back, touching
no other file.

The copy holds the build files, the tools, the platform layer and the
Python tests, and the new problems alone: the other problems, the
GoogleTest programs and the helpers they and the judge's tests run would
only lengthen its build. The protocol of a problem's checker
(its exit status as a verdict) is tested apart, on stand-in checkers."""
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import unittest
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from sandbox import judge  # noqa: E402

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
bench-floor double_digits floor_double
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

## Notes

From $2^{31}$ on, $2n$ needs more than 32 bits.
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
double_digits  *   OK     -   schoolbook doubling, digit by digit
double_py32  small  OK    -   small values fit 32 bits
double_py32  full  OK,WA  WA  twice a number from 2^31 on wraps around in 32 bits
double_ref  score  100
double_u32  score  40
double_digits  score  100
double_py32  score  40
""",
    "double/double_digits.py": """\
# double_digits: doubles the decimal number digit by digit, as on paper.
# Linear in the digits.
with open("double.in") as f:
    digits = f.read().split()[0]
result, carry = [], 0
for d in reversed(digits):
    carry, digit = divmod(2 * int(d) + carry, 10)
    result.append(str(digit))
if carry:
    result.append(str(carry))
text = "".join(reversed(result)).lstrip("0") or "0"
with open("double.out", "w") as f:
    f.write(text + "\\n")
""",
    "double/double_py32.py": """\
# double_py32: doubles in 32-bit unsigned arithmetic. Constant time.
# Wrong from n = 2^31 on, where twice the number wraps around.
with open("double.in") as f:
    n = int(f.read().split()[0])
with open("double.out", "w") as f:
    f.write(str((2 * n) & 0xFFFFFFFF) + "\\n")  # deliberately 32 bits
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
    return VALID_EXIT;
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



def one_number_problem(name, title, bound, legend, output, notes, programs):
    """The files of a problem whose input is one number in [0 or 1, bound]:
    generator (random max=M), validator, plan, statement and a floor, with
    the given programs and their own checker."""
    low = 1 if name == "third" else 0
    files = {
        f"package/{name}/generator.cpp": f"""\
// Generator of {name} tests: one number.
//   generator random max=M seed=S   a number uniform in [{low}, M]
#include <cstdio>
#include "args.h"
#include "random.h"

int main(int argc, char **argv) {{
    arg_parse(argc, argv);
    long long max = arg_int("max", {bound}, {low}, {bound});
    rnd_seed(arg_int("seed", 1));
    if (arg_mode != "random")
        arg_fail("unknown mode " + arg_mode);
    arg_finish();
    printf("%lld\\n", (long long)rnd_int({low}, max));
    return 0;
}}
""",
        f"package/{name}/validator.cpp": f"""\
// Validator of {name} tests: one number in [{low}, {bound}].
#include "reader.h"

int main(int argc, char **argv) {{
    reader_group(argc, argv, {{"full"}});
    reader_open();
    read_int("n", {low}, {bound});
    read_eoln();
    read_eof();
    return VALID_EXIT;
}}
""",
        f"package/{name}/statement.md": f"""\
# {title}

{{{{limits}}}}

{legend}

## Input

The only line of {{{{input}}}} holds $n$ (${low} \\le n \\le {bound}$).

## Output

{output}

## Subtasks

{{{{subtasks}}}}

## Examples

{{{{examples}}}}

## Notes

{notes}
""",
        f"package/{name}/samples/01.in": "7\n",
        f"package/{name}/tests.txt": f"""\
full  example  sample 01
full  generator random max=1000 seed=1
full  generator random max={bound} seed=2
full  generator random max={bound} seed=3
""",
        f"package/{name}/floors/floor_{name}.cpp": f"""\
// floor_{name}: the input and output of the main solution without its work.
#include <cstdio>

int main() {{
    freopen("{name}.in", "r", stdin);
    freopen("{name}.out", "w", stdout);
    long long n = 0;
    if (scanf("%lld", &n) != 1)
        return 1;
    printf("%lld %lld\\n", n, n);
    return 0;
}}
""",
    }
    for program, (comment, body) in programs.items():
        files[f"{name}/{program}.cpp"] = f"""\
// {program}: {comment}
#include <cstdio>

int main() {{
    freopen("{name}.in", "r", stdin);
    freopen("{name}.out", "w", stdout);
    long long n = 0;
    if (scanf("%lld", &n) != 1)
        return 1;
    {body}
    return 0;
}}
"""
    return files


# Several valid answers: any a <= b with a + b = n; the checker reads the input.
SPLIT = one_number_problem(
    "split", "Split", 1000000000, "Cut $n$ into two parts.",
    "Write to {{output}} any two integers $a$ and $b$ with $0 \\le a \\le b$ and $a + b = n$.",
    "Any such pair is accepted: the example's answer is one of four.",
    {"split_half": ("the two halves. Constant time.", 'printf("%lld %lld\\n", n / 2, n - n / 2);'),
     "split_zero": ("nothing and everything, another valid answer. Constant time.",
                    'printf("0 %lld\\n", n);'),
     "split_even": ("the lower half twice. Constant time.\n// Wrong for every odd n.",
                    'printf("%lld %lld\\n", n / 2, n / 2);  // loses one for odd n')})
SPLIT.update({
    "package/split/problem.txt": """\
main split_half
checker checker.cpp
groups full
points full 100
time 1
memory 256
stress-size max 1..1000000000*10
stress-mode random
bench-floor split_half floor_split
bench-floor split_zero floor_split
bounds full  no additional constraints
""",
    "package/split/checker.cpp": """\
// Checker of split: any a and b with 0 <= a <= b and a + b = n.
#include "checker.h"

void check() {
    long long n = read_int("n", 0, 1000000000);
    read_eoln();
    read_eof();
    read_output();
    long long a = next_int("a", 0, n);
    long long b = next_int("b", a, n);
    no_more_tokens();
    if (a + b != n)
        check_wrong("a + b = " + std::to_string(a + b) + ", not n = " + std::to_string(n));
    check_accept(std::to_string(a) + " + " + std::to_string(b) + " = " + std::to_string(n));
}
""",
    # The checker's and the validator's declared tests.
    "package/split/selftests.txt": """\
validator  valid    seven.in
validator  invalid  negative.in
validator  invalid  two-lines.in
checker    OK       seven.in  zero-seven.out         # the main solution's answer
checker    OK       seven.in  three-four.out  seven.ans
checker    WA       seven.in  three-five.out
checker    FAIL     negative.in  zero-zero.out  zero-zero.out
""",
    "package/split/selftests/seven.in": "7\n",
    "package/split/selftests/seven.ans": "3 4\n",
    "package/split/selftests/negative.in": "-1\n",
    "package/split/selftests/two-lines.in": "7\n8\n",
    "package/split/selftests/zero-seven.out": "0 7\n",
    "package/split/selftests/three-four.out": "3 4\n",
    "package/split/selftests/three-five.out": "3 5\n",
    "package/split/selftests/zero-zero.out": "0 0\n",
    "package/split/verdicts.txt": """\
split_half  *     OK     -   main solution
split_zero  *     OK     -   another valid answer on every test
split_even  full  OK,WA  WA  loses one for odd n
split_half  score  100
split_zero  score  100
split_even  score  0
""",
})

# A float answer within 10^-6 of the answer; the checker reads the answer.
THIRD = one_number_problem(
    "third", "Third", 1000000, "Divide $n$ by three.",
    "Write to {{output}} $n / 3$, within $10^{-6}$ of its exact value.",
    "Any number within $10^{-6}$ is accepted, however many decimals it has.",
    {"third_ref": ("n / 3 with nine decimals. Constant time.", 'printf("%.9f\\n", n / 3.0);'),
     "third_short": ("n / 3 with seven decimals, within the tolerance. Constant time.",
                     'printf("%.7f\\n", n / 3.0);'),
     "third_cents": ("n / 3 with two decimals. Constant time.\n// Wrong unless 3 divides n.",
                     'printf("%.2f\\n", n / 3.0);  // too few decimals')})
THIRD.update({
    "package/third/problem.txt": """\
main third_ref
checker checker.cpp
groups full
points full 100
time 1
memory 256
bench-floor third_ref floor_third
bench-floor third_short floor_third
bounds full  no additional constraints
""",
    "package/third/checker.cpp": """\
// Checker of third: the output is within 10^-6 of the answer.
#include <cmath>
#include "checker.h"

const double TOLERANCE = 1e-6;

void check() {
    read_answer();
    double want = next_real("x", 0, 1e6);
    read_output();
    double got = next_real("x", -1e18, 1e18);
    no_more_tokens();
    char text[128];
    snprintf(text, sizeof text, "x = %.9f, %.2e from %.9f", got, std::fabs(got - want), want);
    if (std::fabs(got - want) > TOLERANCE)
        check_wrong(text);
    check_accept(text);
}
""",
    "package/third/verdicts.txt": """\
third_ref    *     OK     -   main solution
third_short  *     OK     -   seven decimals, within the tolerance
third_cents  full  OK,WA  WA  two decimals, off by up to 0.005
third_ref    score  100
third_short  score  100
third_cents  score  0
""",
})


def copy_tree(work):
    """A copy of the tree without its problems, its GoogleTest programs and
    their helpers."""
    tree = os.path.join(work, "tree")
    os.makedirs(os.path.join(tree, "package"))
    for name in ("CMakeLists.txt", "Makefile"):
        shutil.copy(os.path.join(ROOT, name), tree)
    for name in ("common", "tools"):
        shutil.copytree(os.path.join(ROOT, name), os.path.join(tree, name),
                        ignore=shutil.ignore_patterns("__pycache__"))
    shutil.copytree(os.path.join(ROOT, "tests"), os.path.join(tree, "tests"),
                    ignore=shutil.ignore_patterns("*_test.cpp", "driver.cpp", "helpers",
                                                  "__pycache__"))
    return tree


def side_by_side(commands, **options):
    """subprocess.run of every command at once, their output captured; the
    finished processes in the order of commands."""
    with ThreadPoolExecutor(len(commands)) as pool:
        return list(pool.map(lambda command: subprocess.run(command, capture_output=True,
                                                            **options), commands))


def make_in(tree, user=None):
    """make in the copy; as that uid when given (setpriv, the copy's own
    folder its home)."""
    def make(*args):
        # The copy is made with its own defaults: the settings of a make
        # this test runs under (BUILD=build/clang, a compiler), which make
        # hands on in MAKEFLAGS and in the environment, stay outside.
        env = {k: v for k, v in os.environ.items()
               if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES",
                            "BUILD", "SANITIZE", "CXX_COMPILER", "SECONDS", "ARGS")}
        command = ["make", "--no-print-directory", f"JOBS={JOBS}", *args]
        if user is not None:
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups",
                       *command]
            env["HOME"] = tree
        done = subprocess.run(command, cwd=tree, env=env, capture_output=True, timeout=900)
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


def matrix_rows(out):
    """The rows of a matrix: verdict counts per group (their cost in
    brackets left out), then the score."""
    return [re.sub(r"\([^)]*\)", "", line).split() for line in out.splitlines()]


# The exports' own read-back tests, run on a tree's made-up problems, and
# the export itself into build/export, after a read-back test has made the
# tests (it takes the tests' lock, the export does not): lanes that run side
# by side, each its commands (name, command in the tree) one after another.
READ_BACKS = ((("export_test.py", ["tests/export_test.py"]),),
              (("export_cms_test.py", ["tests/export_cms_test.py"]),
               ("export.py", ["tools/export.py", "--build", "build", "--out", "build/export"])))


class Lane(threading.Thread):
    """Commands run one after another in the background, each with its
    output in work/<name>.log, until one fails: returncodes {name: status}
    of those that ran; stop() ends the one running."""

    def __init__(self, commands, work, **options):
        super().__init__(daemon=True)
        self.commands, self.work, self.options = commands, work, options
        self.returncodes, self.process, self.stopped = {}, None, False
        self.start()

    def run(self):
        for name, command in self.commands:
            if self.stopped:
                return
            with open(os.path.join(self.work, name + ".log"), "w") as log:
                self.process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                                                start_new_session=True, **self.options)
                self.returncodes[name] = self.process.wait()
            if self.returncodes[name] != 0:
                return

    def stop(self):
        self.stopped = True
        if self.process is not None and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
        self.join()


class AddingAProblem(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="newproblem.")
        cls.tree = tree = copy_tree(cls.work)
        for name, text in {**NEW_PROBLEM, **SPLIT, **THIRD}.items():
            path = os.path.join(tree, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        cls.made = cls.make()
        # The exports and their read-back tests take longest: they start
        # now, on a copy of the made tree that the other tests, which change
        # files of theirs for a while, leave alone, and run beside them.
        cls.read_backs = []
        cls.snapshot = os.path.join(cls.work, "read-back")
        if cls.made[0] == 0:
            shutil.copytree(tree, cls.snapshot, symlinks=True,
                            ignore=shutil.ignore_patterns("__pycache__"))
            env = dict(os.environ, BUILD_DIR=os.path.join(cls.snapshot, "build"), JOBS=JOBS)
            cls.read_backs = [Lane([(name, [sys.executable, *command]) for name, command in lane],
                                   cls.work, cwd=cls.snapshot, env=env)
                              for lane in READ_BACKS]

    @classmethod
    def tearDownClass(cls):
        for lane in cls.read_backs:  # still running after a failure
            lane.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def make(cls, *args):
        return make_in(cls.tree)(*args)

    def test_matrix(self):
        code, out, everything = self.made
        self.assertEqual(code, 0, everything)
        self.assertIn("every expectation holds", out.splitlines(), everything)
        self.assertIn("double: 4 tests (small 2, full 2); limits 1 s CPU, 256 MiB; "
                      "main solution double_ref", out)
        rows = matrix_rows(out)
        for row in (["double_ref", "OK", "2", "OK", "2", "100"],
                    ["double_u32", "OK", "2", "OK", "1", "WA", "1", "40"],
                    # Python programs, judged as the others, their time shown alike
                    ["double_digits", "OK", "2", "OK", "2", "100"],
                    ["double_py32", "OK", "2", "OK", "1", "WA", "1", "40"],
                    # other answers than the main solution's, accepted by the checker
                    ["split_half", "OK", "4", "100"], ["split_zero", "OK", "4", "100"],
                    # within the tolerance, or not
                    ["third_ref", "OK", "4", "100"], ["third_short", "OK", "4", "100"]):
            self.assertIn(row, rows, everything)
        # The wrong ones are right exactly where n is even, or a multiple of three.
        for prog, problem, divisor in (("split_even", "split", 2), ("third_cents", "third", 3)):
            folder = os.path.join(self.tree, "build", "package", problem, "tests")
            numbers = []
            for name in sorted(os.listdir(folder)):
                if name.endswith(".in"):
                    with open(os.path.join(folder, name)) as f:
                        numbers.append(int(f.read()))
            right = sum(n % divisor == 0 for n in numbers)
            self.assertIn([prog] + (["OK", str(right)] if right else []) +
                          ["WA", str(len(numbers) - right), "0"], rows, everything)
        for prog in ("double_digits", "double_py32"):
            self.assertRegex(out, rf"\n{prog} +OK 2 \(\d\.\d\d s \d+ MiB\) +OK", prog)

    def test_declared_tests_that_do_not_hold(self):
        """Each declaration of selftests.txt that the validator or the
        checker contradicts is named with its line and what was expected;
        the matrix is not made."""
        self.assertIn("split: the declared tests hold (3 of the validator, 4 of the checker)",
                      self.made[1].splitlines(), self.made[2])
        cases = [
            ("validator invalid seven.in",
             "the validator accepts package/split/selftests/seven.in, which it must refuse"),
            ("validator valid negative.in",
             "the validator refuses package/split/selftests/negative.in, which it must "
             "accept: line 1, field 1: n = -1 violates [0, 1000000000]"),
            ("validator invalid seven.in full",
             "the validator accepts package/split/selftests/seven.in for group full, which it "
             "must refuse"),
            ("checker WA seven.in zero-seven.out",
             "the checker (package/split/checker.cpp) gives OK, not WA, to "
             "package/split/selftests/zero-seven.out on package/split/selftests/seven.in: "
             "0 + 7 = 7"),
            ("checker OK seven.in three-five.out",
             "gives WA, not OK, to package/split/selftests/three-five.out on "
             "package/split/selftests/seven.in: a + b = 8, not n = 7"),
            ("checker OK negative.in zero-zero.out zero-zero.out",
             "gives FAIL, not OK, to package/split/selftests/zero-zero.out on "
             "package/split/selftests/negative.in: checker failed (3): input line 1, field 1: "
             "n = -1 violates [0, 1000000000]"),
            ("checker PE seven.in three-four.out",
             "gives OK, not PE, to package/split/selftests/three-four.out"),
        ]
        unreadable = [
            ("validator valid seven.in small",
             "unknown group small (the groups are full)"),
            ("checker OK seven.in", "cannot read 'checker OK seven.in': expected "
                                    "'checker OK|WA|PE|FAIL INPUT OUTPUT [ANSWER]'"),
            ("validator valid absent.in", "no file package/split/selftests/absent.in"),
        ]
        path = os.path.join(self.tree, "package", "split", "selftests.txt")
        with open(path) as f:
            kept = f.read()
        try:
            for table in (cases, unreadable):
                with open(path, "w") as f:
                    f.write("# first line\n" + "".join(line + "\n" for line, _ in table))
                done = subprocess.run([sys.executable, os.path.join("tools", "runner.py"),
                                       "--problem", "split"], cwd=self.tree,
                                      capture_output=True, text=True, timeout=600)
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertNotIn("split_even", done.stdout)
                for number, (line, message) in enumerate(table, 2):
                    with self.subTest(line=line):
                        self.assertRegex(done.stdout, rf"package/split/selftests\.txt:{number}: "
                                                      rf"[^\n]*{re.escape(message)}")
        finally:
            with open(path, "w") as f:
                f.write(kept)

    def test_stress(self):
        for prog in ("double_u32", "double_py32"):
            with self.subTest(program=prog):
                # A budget well above the search's own need, which the
                # whole suite's load can stretch past the default minute.
                code, out, everything = self.make(
                    "stress", f"ARGS=double {prog} --seeds 5 --seconds 300")
                self.assertEqual(code, 0, everything)
                self.assertIn("smallest counterexample found: 11 bytes", out, everything)
                self.assertIn(f"input:\n2147483648\ndouble_ref wrote:\n4294967296\n"
                              f"{prog} wrote:\n0\n", out)
                self.assertEqual(out.splitlines()[-1],
                                 f"stress: {prog} and double_ref differ on the test above",
                                 everything)
        # Stress compares through the problem's checker: another valid answer
        # agrees, a wrong one is told apart with the checker's message.
        code, out, everything = self.make("stress", "ARGS=split split_zero --seeds 3 --tries 30")
        self.assertEqual(code, 0, everything)
        self.assertIn("no difference found between split_zero and split_half", out, everything)
        code, out, everything = self.make("stress", "ARGS=split split_even --seeds 3")
        self.assertEqual(code, 0, everything)
        self.assertIn("input:\n1\nsplit_half wrote:\n0 1\nsplit_even wrote:\n0 0\n"
                      "checker: a + b = 0, not n = 1\n", out, everything)

    def test_minimise_judges_its_sub_plan_with_the_problems_checker(self):
        code, out, everything = self.make("minimise", "ARGS=--problem split --problem double")
        self.assertEqual(code, 0, everything)
        self.assertEqual(out.count("  verified: the runner on the kept tests alone says every "
                                   "expectation holds\n"), 2, everything)

    def test_a_python_program_that_does_not_compile_stops_the_matrix(self):
        source = os.path.join(self.tree, "double", "double_broken.py")
        with open(source, "w") as f:
            f.write("n = int(open('double.in').read())\nif n > 0\n    n = 2 * n\n")
        try:
            done = subprocess.run([sys.executable, os.path.join(self.tree, "tools", "runner.py"),
                                   "--problem", "double"], cwd=self.tree,
                                  capture_output=True, text=True, timeout=600)
        finally:
            os.unlink(source)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("\nerror: double/double_broken.py:2: SyntaxError: expected ':' (the "
                      "Python program double_broken does not compile)\n", done.stdout)
        self.assertNotRegex(done.stdout, r"(?m)^double_ref ")

    def test_checker_messages(self):
        checker = os.path.join(self.tree, "build", "package", "split", "checker")
        with tempfile.TemporaryDirectory() as work:
            def run(given, output):
                paths = []
                for label, data in (("in", given), ("out", output)):
                    paths.append(os.path.join(work, label))
                    with open(paths[-1], "w") as f:
                        f.write(data)
                done = subprocess.run([checker, paths[0], paths[1], paths[1]],
                                      capture_output=True, text=True, timeout=60)
                return done.returncode, done.stdout

            cases = [
                ("7\n", "3 4\n", 0, "3 + 4 = 7"),
                ("7\n", "\r\n 0\t7", 0, "0 + 7 = 7"),
                ("7\n", "3 5\n", 1, "a + b = 8, not n = 7"),
                ("7\n", "4 3\n", 1, "output line 1, field 2: b = 3 violates [4, 7]"),
                # a broken form: a presentation error, as testlib's readLong says
                ("7\n", "3\n", 2, "output line 2, field 1: expected b, found end of file"),
                ("7\n", "", 2, "output line 1, field 1: expected a, found end of file"),
                ("7\n", "3 4\n5\n", 2, "output line 2, field 1: expected end of file, found '5'"),
                ("7\n", "03 4\n", 2, "output line 1, field 1: a = 03 is not in canonical form"),
                ("7\n", "+3 4\n", 2, "output line 1, field 1: a = +3 is not an integer"),
                ("7\n", "3.0 4\n", 2, "output line 1, field 1: a = 3.0 is not an integer"),
                ("-1\n", "0 0\n", 3, "input line 1, field 1: n = -1 violates [0, 1000000000]"),
                ("7", "3 4\n", 3,
                 "input line 1, after field 1: expected end of line, found end of file"),
            ]
            for given, output, status, message in cases:
                with self.subTest(input=given, output=output):
                    self.assertEqual(run(given, output), (status, message + "\n"))

    def test_report(self):
        code, out, everything = self.make("report")
        self.assertEqual(code, 0, everything)
        with open(os.path.join(self.tree, "build", "report.md")) as f:
            report = f.read()
        # the smallest failing tests, with the checker's own message
        self.assertIn("- **double_py32**, WA: test 03", report)
        self.assertIn("- **split_even**, WA:", report)
        self.assertRegex(report, r"\n  a \+ b = \d+, not n = \d+\n")
        self.assertRegex(report, r"\n  x = [\d.]+, [\d.]+e-0\d from [\d.]+\n")

    def test_bench(self):
        code, out, everything = self.make("bench", "ARGS=--runs 1")
        self.assertEqual(code, 0, everything)
        rows = [line.split() for line in out.splitlines()]
        for prog in ("double_ref", "double_digits"):
            self.assertIn([prog, "double", "largest", "floor_double"],
                          [row[:4] for row in rows], everything)
        # A Python program's time is not set against a C++ floor; a growth
        # table without rows says why.
        self.assertIn(["double_digits", "double", "largest", "floor_double", "-", "-"],
                      [row[:4] + row[6:] for row in rows], everything)
        self.assertIn("Growth of the slow solutions (net of a run on a trivial input)\n"
                      "none: no problem's hooks.py gives a growth_plan\n", out)

    def test_the_exports_read_back(self):
        """Each export's own read-back test, run on the made-up problems,
        and what the export writes for them. Last in name order: the
        exports run while the other tests do."""
        self.assertEqual(len(self.read_backs), len(READ_BACKS), self.made[2])
        for lane in self.read_backs:
            lane.join(timeout=1800)
            self.assertFalse(lane.is_alive(), "the exports still run after 30 minutes")
        for lane, commands in zip(self.read_backs, READ_BACKS):
            for name, _ in commands:
                with self.subTest(command=name):
                    log = os.path.join(self.work, name + ".log")
                    if os.path.exists(log):
                        with open(log) as f:
                            log = f.read()
                    else:
                        log = "not run: the command before it in its lane failed"
                    self.assertEqual(lane.returncodes.get(name), 0, log)
                    self.assertNotIn("skipped", log)
        export = os.path.join(self.snapshot, "build", "export")
        with open(os.path.join(export, "polygon", "double", "problem.xml")) as f:
            self.assertIn('<source path="solutions/double_digits.py" type="python.3"/>', f.read())
        for where in ("kattis/double/submissions/accepted/double_digits.py",
                      "kattis/double/submissions/partially_accepted/double_py32.py",
                      "cms/double/sol/double_digits.py", "polygon/split/files/check.cpp",
                      "cms/split/check/checker", "kattis/third/output_validators/validator.cpp"):
            self.assertTrue(os.path.isfile(os.path.join(export, where)), where)
        with open(os.path.join(export, "kattis", "split", "output_validators",
                               "validator.cpp")) as f:
            self.assertTrue("a + b = " in f.read(), "the output validator is not split's checker")

    def test_a_crashing_checker_fails_the_matrix_not_the_program(self):
        build = os.path.join(self.tree, "build")
        checker = os.path.join(build, "package", "split", "checker")
        kept = os.path.join(self.work, "checker.kept")
        shutil.copy2(checker, kept)
        source = os.path.join(self.work, "crashing.cpp")
        with open(os.path.join(self.tree, "package", "split", "checker.cpp")) as f:
            text = f.read()
        with open(source, "w") as f:
            f.write("#include <cstdlib>\n" +
                    text.replace("    read_output();", "    abort();\n    read_output();"))
        tools, lib = os.path.join(self.tree, "tools"), os.path.join(self.tree, "tools", "lib")
        # The declared tests of the checker would stop it first: the runs'
        # own message is the one shown here.
        declared = os.path.join(self.tree, "package", "split", "selftests.txt")
        os.rename(declared, declared + ".kept")
        try:
            subprocess.run(["g++", "-std=c++17", "-O2", "-I", lib,
                            os.path.join(lib, "checker.cpp"), source, "-o", checker],
                           capture_output=True, check=True, timeout=300)
            done = subprocess.run([sys.executable, os.path.join(tools, "runner.py"),
                                   "--build", build, "--problem", "split"],
                                  capture_output=True, text=True, timeout=600)
            stressed = subprocess.run([sys.executable, os.path.join(tools, "stress.py"),
                                       "--build", build, "split", "split_even", "--seeds", "1"],
                                      capture_output=True, text=True, timeout=600)
        finally:
            shutil.copy2(kept, checker)
            os.rename(declared + ".kept", declared)
        # Under stress, the input it failed on and both outputs.
        self.assertEqual(stressed.returncode, 2, stressed.stdout + stressed.stderr)
        self.assertRegex(stressed.stdout, r"^stress: the output of split_even on the input "
                                          r"below: checker failed \(killed by SIGABRT \(6\)\); "
                                          r"the checker is \S*package/split/checker.cpp, [^\n]*\n"
                                          r"input:\n\d+\nsplit_even wrote:\n\d+ \d+\n"
                                          r"split_half wrote:\n\d+ \d+\n$")
        self.assertNotIn("Traceback", stressed.stdout + stressed.stderr)
        self.assertEqual(done.returncode, 1, done.stdout)
        # One message of the package's: the test, the program, the checker's
        # file and how it ended; no traceback, no verdict of the program.
        self.assertRegex(done.stdout, r"\nerror: \S*package/split/tests.txt:\d+ \(test \d\d, "
                                      r"[^)]+\), the (output of|answer of the main solution) "
                                      r"split_\w+: checker failed \(killed by SIGABRT \(6\)\)"
                                      r"[^\n]*; the checker is \S*package/split/checker.cpp, "
                                      r"which must end")
        self.assertEqual(done.stdout.count("checker failed ("), 1, done.stdout)
        self.assertIn("\n(the checker ended so on 3 more tests)\n", done.stdout)
        self.assertNotIn("Traceback", done.stdout + done.stderr)
        self.assertNotRegex(done.stdout, r"(?m)^split_even ")


def stand_in(folder, script):
    """A checker that runs a shell script."""
    path = os.path.join(folder, "checker")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + script + "\n")
    os.chmod(path, stat.S_IRWXU)
    return path


class CheckerProtocol(unittest.TestCase):
    """A checker's exit status, in testlib's convention, as the verdict of
    the program's run; any other end of the checker is its own failure."""

    def test_exit_statuses(self):
        cases = [
            ("echo fine; exit 0", (True, "fine")),
            ("echo 'token 1: expected 2, found 3'; exit 1",
             (False, "token 1: expected 2, found 3")),
            ("echo 'one line per number'; exit 2",
             (False, "presentation error: one line per number")),
            ("echo 'cannot read the answer'; exit 3",
             r"checker failed \(3\): cannot read the answer"),
            ("exit 4", r"checker failed \(4\)"),
            ("echo partial; kill -SEGV $$", r"checker failed \(killed by SIGSEGV \(11\)\): partial"),
        ]
        with tempfile.TemporaryDirectory() as work:
            given = os.path.join(work, "in")
            with open(given, "w") as f:
                f.write("1\n")
            for script, want in cases:
                with self.subTest(script=script):
                    checker = stand_in(work, script)
                    if isinstance(want, tuple):
                        self.assertEqual(judge.check(checker, given, b"1\n", given), want)
                    else:
                        with self.assertRaisesRegex(RuntimeError, want):
                            judge.check(checker, given, b"1\n", given)



class PythonPrograms(unittest.TestCase):
    """A Python program runs in the sandbox under the same limits as any
    other, its interpreter's start-up counted as its own."""

    def test_verdicts(self):
        limits = judge.Limits(cpu=0.5, memory_mb=64)
        cases = [
            ("open('t.out', 'w').write(open('t.in').read() * 2)", "OK", "", b"5\n5\n"),
            # held, so that memory sampled every 50 ms (no memory group) sees it too
            ("x = b'x' * (200 << 20)\nwhile True:\n    pass", "ML", "MiB resident", None),
            ("while True:\n    pass", "TL", "", None),
            ("raise SystemExit(3)", "RE", "exit status 3", None),
            ("1 // 0", "RE", "exit status 1: ZeroDivisionError: integer division or modulo by "
                             "zero", None),
            ("import os\nos.kill(os.getpid(), 11)", "RE", "killed by SIGSEGV (11)", None),
            ("pass", "RE", "no output file", None),
        ]
        with tempfile.TemporaryDirectory() as work:
            given = os.path.join(work, "t.in")
            with open(given, "w") as f:
                f.write("5\n")
            for text, verdict, message, output in cases:
                with self.subTest(program=text):
                    program = os.path.join(work, "program.py")
                    with open(program, "w") as f:
                        f.write(text + "\n")
                    os.chmod(program, 0o644)
                    run = judge.execute(program, "t", given, limits)
                    self.assertEqual(run.verdict, verdict, run.message)
                    self.assertIn(message, run.message)
                    self.assertEqual(run.output, output)
                    if verdict == "OK":
                        self.assertGreater(run.cpu, 0.001)  # the interpreter's start-up



# The files make new-problem NAME=sum writes, and nothing else.
SUM_FILES = sorted(
    [os.path.join("package", "sum", f) for f in
     ("problem.txt", "tests.txt", "verdicts.txt", "statement.md", "generator.cpp",
      "validator.cpp", "checker.cpp", "hooks.py", "samples/01.in", "samples/02.in",
      "samples/03.in", "selftests.txt", "selftests/too-large.in",
      "selftests/beyond-small.in", "selftests/sum.in", "selftests/five.out",
      "selftests/six.out", "floors/floor_sum.cpp")] +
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

            # The optional checker, not named in problem.txt: it builds with
            # the testlib front end and judges the sum.
            lib = os.path.join(tree, "tools", "lib")
            checker = os.path.join(work, "sum_checker")
            subprocess.run(["g++", "-std=c++17", "-O2", "-Wall", "-Wextra", "-Werror", "-I", lib,
                            os.path.join(lib, "checker.cpp"),
                            os.path.join(tree, "package", "sum", "checker.cpp"), "-o", checker],
                           check=True, capture_output=True, timeout=300)
            files = {}
            for name, text in (("in", "2 -3\n"), ("right", "-1\n"), ("wrong", "5\n"),
                               ("ans", "-1\n")):
                files[name] = os.path.join(work, "sum." + name)
                with open(files[name], "w") as f:
                    f.write(text)
            for output, status in (("right", 0), ("wrong", 1)):
                done = subprocess.run([checker, files["in"], files[output], files["ans"]],
                                      capture_output=True, timeout=60)
                self.assertEqual(done.returncode, status, done.stdout)

            # The tests that go through every problem, on this one: the
            # statements and every export, read back.
            build = os.path.join(tree, "build")
            commands = (["tests/statement_test.py", "Bounds", "Rendering", "Exports"],
                        ["tests/export_test.py"], ["tests/export_cms_test.py"])
            # side by side: each writes its exports from a private copy of the build
            runs = side_by_side([[sys.executable, *command] for command in commands], cwd=tree,
                                env=dict(os.environ, BUILD_DIR=build, JOBS=JOBS), timeout=900)
            for command, done in zip(commands, runs):
                with self.subTest(test=command[0]):
                    self.assertEqual(done.returncode, 0, done.stderr.decode()[-3000:])


if __name__ == "__main__":
    unittest.main()
