"""The package's own tools on cases that hold for any problem: the checker
says what differs, the judge gives the right verdict to programs that
crash, loop, write nothing or use too much memory, the matrix logic on
made-up results, the plain shrinking, fuzz's triage and the mutation
operators. Each problem's own cases (its validator's and generator's,
stress, the loader and the runner on its package) are in
package/<problem>/tools_test.py, on the helpers of toolcases.py."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import toolcases  # noqa: E402
from sandbox import judge  # noqa: E402
from sandbox import setup as machine  # noqa: E402
from searches import mutate  # noqa: E402
from model import package  # noqa: E402
from matrix import runner  # noqa: E402
from searches import shrink  # noqa: E402


def front_ends(work, output, answer):
    """Runs the checker's three front ends on one output (a path) and
    answer; returns what each says, in a form comparable with expected()."""
    tools = os.path.join(BUILD, "tools")
    checker = subprocess.run([os.path.join(tools, "checker"), answer, output, answer],
                             capture_output=True, timeout=60)
    cms = subprocess.run([os.path.join(tools, "checker_cms"), answer, answer, output],
                         capture_output=True, timeout=60)
    said = {"checker": (checker.returncode, checker.stdout.decode()),
            "cms": (cms.returncode, cms.stdout.decode(), cms.stderr.decode())}
    if os.path.exists(output):
        feedback = tempfile.mkdtemp(dir=work)
        fd = os.open(output, os.O_RDONLY)
        try:
            kattis = subprocess.run([os.path.join(tools, "checker_kattis"), answer, answer,
                                     feedback + os.sep], stdin=fd, capture_output=True, timeout=60)
        finally:
            os.close(fd)
        with open(os.path.join(feedback, "judgemessage.txt")) as f:
            said["kattis"] = (kattis.returncode, f.read())
    return said


def expected(verdict, message, kattis=True):
    """What the three front ends say for a verdict (OK, WA, PE or FAIL): a
    presentation error is a wrong answer to CMS and Kattis."""
    line = message + "\n"
    # CMS shows contestants the line on standard error: its own translated
    # verdict, never the expected answer.
    said = {"checker": ({"OK": 0, "WA": 1, "PE": 2, "FAIL": 3}[verdict], line),
            "cms": (1, "", line) if verdict == "FAIL" else
                   (0, "1.0\n", "translate:success\n") if verdict == "OK" else
                   (0, "0.0\n", "translate:wrong\n")}
    if kattis:
        said["kattis"] = ({"OK": 42, "WA": 43, "PE": 43, "FAIL": 1}[verdict], line)
    return said


class Checker(unittest.TestCase):
    def check(self, output, answer):
        with tempfile.TemporaryDirectory() as work:
            out, ans = os.path.join(work, "out"), os.path.join(work, "ans")
            with open(out, "wb") as f:
                f.write(output)
            with open(ans, "wb") as f:
                f.write(answer)
            return front_ends(work, out, ans)

    def test_cases(self):
        long = b"9" * 100009
        cases = [
            (b"1 0 1 \n", b"1 0 1\n", "OK", "ok, 3 tokens"),
            (b"2", b"2\n", "OK", "ok, 1 tokens"),
            (b"\n", b"\n", "OK", "ok, 0 tokens"),
            (b"", b"", "OK", "ok, 0 tokens"),
            (b"\r\n 1\t\v\f2\r\n", b"1 2", "OK", "ok, 2 tokens"),
            (b"1 1 1 1\n", b"1 1 1 0\n", "WA", "token 4: expected 0, found 1"),
            (b"1 1\n", b"1 1 1\n", "WA", "token 3: expected 1, found end of output"),
            (b"1 1 1\n", b"1 1\n", "WA", "token 3: expected end of output, found 1"),
            (b"00\n", b"0\n", "WA", "token 1: expected 0, found 00"),
            (b"1\n", b"12\n", "WA", "token 1: expected 12, found 1"),
            (b"\n", b"93\n", "WA", "token 1: expected 93, found end of output"),
            (b"1\x002\n", b"1\n", "WA", "token 1: expected 1, found 1\\02"),
            (b"\x1b[2J\xff\\\n", b"1\n", "WA", "token 1: expected 1, found \\x1b[2J\\xff\\\\"),
            (long + b"8\n", long + b"\n", "WA",
             "token 1: expected 99999999999999999999...9999999999 (100009 characters), "
             "found 99999999999999999999...9999999998 (100010 characters)"),
            (b"\x00" * 25 + b"7" * 30 + b"\x01" * 10, b"5\n", "WA",
             "token 1: expected 5, found " + "\\0" * 20 + "..." + "\\x01" * 10 +
             " (65 characters)"),
        ]
        for output, answer, verdict, message in cases:
            with self.subTest(output=output[:20], answer=answer[:20]):
                self.assertEqual(self.check(output, answer), expected(verdict, message))

    def test_missing_folder_or_unreadable_output_is_wrong(self):
        with tempfile.TemporaryDirectory() as work:
            ans = os.path.join(work, "ans")
            with open(ans, "w") as f:
                f.write("1\n")
            # no output and a folder: testlib's presentation errors
            cases = [
                (os.path.join(work, "none"), "PE", "no output file"),
                (work, "PE", "cannot read the output: a folder"),
                # Readable by name, but every read fails.
                ("/proc/self/mem", "WA", "cannot read the output: Input/output error"),
            ]
            for output, verdict, message in cases:
                with self.subTest(output=output):
                    self.assertEqual(front_ends(work, output, ans),
                                     expected(verdict, message, kattis=os.path.exists(output)))

    def test_unreadable_answer_is_a_checker_failure(self):
        with tempfile.TemporaryDirectory() as work:
            out = os.path.join(work, "out")
            with open(out, "w") as f:
                f.write("1\n")
            for answer, reason in [(os.path.join(work, "none"), "no such file"), (work, "a folder")]:
                with self.subTest(answer=answer):
                    self.assertEqual(front_ends(work, out, answer),
                                     expected("FAIL", f"cannot read the answer {answer}: {reason}"))
            with self.assertRaisesRegex(RuntimeError, r"checker failed \(3\): cannot read the answer"):
                judge.check(os.path.join(BUILD, "tools", "checker"), out, b"1\n",
                            os.path.join(work, "none"))

    def test_wrong_command_lines_fail(self):
        tools = os.path.join(BUILD, "tools")
        for front, failure in [("checker", 3), ("checker_cms", 1), ("checker_kattis", 1)]:
            with self.subTest(front=front):
                done = subprocess.run([os.path.join(tools, front), "a", "b"], capture_output=True,
                                      stdin=subprocess.DEVNULL, timeout=60)
                self.assertEqual((done.returncode, done.stdout), (failure, b""))
                self.assertIn(b"usage: " + front.encode(), done.stderr)

    @unittest.skipIf(os.environ.get("SANITIZED") == "1",
                     "the sanitizers reserve terabytes of address space for their shadow memory")
    def test_a_token_larger_than_the_address_space_is_compared(self):
        # 128 MiB of output, one token, under a 48 MiB address-space limit:
        # the comparison keeps only what it shows.
        import resource
        size = 128 << 20
        limit = lambda: resource.setrlimit(resource.RLIMIT_AS, (48 << 20, 48 << 20))
        # longer than testlib's 32 MiB: a presentation error, as in testlib
        message = (f"token 1: 77777777777777777777...7777777777 ({size} characters) is "
                   f"longer than {32 << 20} characters\n")
        with tempfile.TemporaryDirectory() as work:
            ans = os.path.join(work, "ans")
            with open(ans, "w") as f:
                f.write("7\n")
            tools = os.path.join(BUILD, "tools")
            for command in ([os.path.join(tools, "checker"), ans, "/dev/stdin", ans],
                            [os.path.join(tools, "checker_kattis"), ans, ans, work]):
                with self.subTest(command=command[0]):
                    writer = subprocess.Popen([sys.executable, "-c",
                                               "import sys\nblock = b'7' * (1 << 20)\n"
                                               f"for _ in range({size >> 20}):\n"
                                               "    sys.stdout.buffer.write(block)"],
                                              stdout=subprocess.PIPE)
                    done = subprocess.run(command, stdin=writer.stdout, capture_output=True,
                                          preexec_fn=limit, timeout=300)
                    writer.stdout.close()
                    writer.wait()
                    if command[0].endswith("kattis"):
                        with open(os.path.join(work, "judgemessage.txt")) as f:
                            self.assertEqual((done.returncode, f.read()), (43, message))
                    else:
                        self.assertEqual((done.returncode, done.stdout.decode()), (2, message))


class Judge(unittest.TestCase):
    def verdict(self, behaviour, answer=b"42\n", limits=judge.Limits(cpu=0.5, memory_mb=64)):
        with tempfile.TemporaryDirectory() as work:
            test, ans = os.path.join(work, "judge.in"), os.path.join(work, "judge.ans")
            with open(test, "w") as f:
                f.write(behaviour + "\n")
            with open(ans, "wb") as f:
                f.write(answer)
            target = os.path.join(BUILD, "tests", "judge_target")
            return judge.judge(target, "judge", test, ans, os.path.join(BUILD, "tools", "checker"),
                               limits)

    def test_verdicts(self):
        cases = [
            ("answer 42", "OK", "ok, 1 tokens"),
            ("answer 41", "WA", "token 1: expected 42, found 41"),
            ("crash", "RE", "killed by SIGSEGV"),
            ("abort", "RE", "killed by SIGABRT"),
            ("exit 3", "RE", "exit status 3"),
            ("loop", "TL", re.compile(r"^\d+\.\d\d s of CPU")),
            ("silent", "RE", "no output file"),
            ("empty", "WA", "token 1: expected 42, found end of output"),
        ]
        if os.environ.get("SANITIZED") != "1":
            # The sanitizers turn a crash into their own exit status and add
            # their shadow memory to every run's peak.
            cases.append(("memory 100", "ML", "MiB resident"))
        else:
            cases = [c if c[0] != "crash" else ("crash", "RE", "") for c in cases]
        for behaviour, verdict, message in cases:
            with self.subTest(behaviour=behaviour):
                run = self.verdict(behaviour)
                self.assertEqual(run.verdict, verdict, run.message)
                if isinstance(message, str):
                    self.assertIn(message, run.message)
                else:
                    self.assertRegex(run.message, message)

    def test_the_judges_own_limits_where_the_package_sets_none(self):
        """Limits() is what a package that names no limit gets (problem.txt
        has no key for standard error, and output is optional): 1 s of CPU,
        256 MiB, 64 MiB of output, 4 MiB of standard error, each held at its
        boundary."""
        cases = [
            # a 64 MiB token: past testlib's longest, a presentation error
            ("write 67108864", "WA", "presentation error: token 1: xxxxx"),
            ("write 67108865", "RE", "output limit exceeded (64 MiB)"),
            ("stderr 4194304", "OK", "ok, 1 tokens"),
            ("stderr 4194305", "RE", "standard error limit exceeded (4 MiB)"),
            ("loop", "TL", re.compile(r"^(0\.9\d|1\.0[0-4]) s of CPU")),
        ]
        if os.environ.get("SANITIZED") != "1":
            cases += [("memory 200", "OK", "ok, 1 tokens"),
                      ("memory 300", "ML", "stopped at the limit of 256 MiB")]
        for behaviour, verdict, message in cases:
            with self.subTest(behaviour=behaviour):
                run = self.verdict(behaviour, answer=b"1\n" if "memory" in behaviour else b"42\n",
                                   limits=judge.Limits())
                self.assertEqual(run.verdict, verdict, run.message)
                if isinstance(message, str):
                    self.assertIn(message, run.message)
                else:
                    self.assertRegex(run.message, message)

    def test_program_sees_only_its_input_in_a_fresh_directory(self):
        for _ in range(2):  # the second run must not see the first one's files
            run = self.verdict("list", answer=b"judge.in\n")
            self.assertEqual((run.verdict, run.output), ("OK", b"judge.in\n"), run.message)


class StressFailing(unittest.TestCase):
    @unittest.skipUnless(machine.get().bwrap, "a run without bubblewrap needs no guard")
    def test_a_failure_of_the_stress_is_not_a_difference(self):
        # Exit status 1 is a difference found; a judge that cannot run
        # (here: no run guard to copy) must not look like one.
        done = subprocess.run(
            [sys.executable, os.path.join(ROOT, "tools", "stress.py"), "pairs", "pairs_n2",
             "--seeds", "1", "--tries", "2", "--build", BUILD],
            capture_output=True, timeout=600,
            env=dict(os.environ, JUDGE_RUNGUARD="/nonexistent/runguard"))
        self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
        self.assertEqual(done.stdout.decode().splitlines()[-1], "stress: failed (the error above)")
        self.assertIn("/nonexistent/runguard", done.stderr.decode())


class Expectations(unittest.TestCase):
    """The matrix logic on made-up results: permitted sets per cell, required
    verdicts per cell and across all tests, and the time margin."""

    def setUp(self):
        self.p = package.Problem(name="demo", root="", build="", main="main",
                                 groups=["small", "full"])
        self.p.tests = [package.Test(1, ["small"], "sample 01", 1),
                        package.Test(2, ["small"], "sample 02", 2),
                        package.Test(3, ["full"], "sample 03", 3)]

        def expect(permitted, required=""):
            return package.Expectation(set(permitted.split(",")),
                                       set(required.split(",")) - {""}, "why", 0)

        self.p.expectations = {
            "main": {"small": expect("OK"), "full": expect("OK")},
            "slow": {"small": expect("OK"), "full": expect("OK,TL", "TL")},
            "wrong": {"small": expect("OK,WA"), "full": expect("OK,WA"),
                      "any": expect("OK,WA", "WA")},
        }

    def assess(self, verdicts):
        results = {prog: {n: judge.Run(verdict=v, cpu=0.1) for n, v in enumerate(row, 1)}
                   for prog, row in verdicts.items()}
        cells, contradictions, warnings = runner.assess_cells(self.p, list(verdicts), results)
        return [(prog, text.split(" (")[0], numbers) for prog, text, numbers in contradictions]

    def test_holding_expectations(self):
        self.assertEqual(self.assess({"main": ["OK", "OK", "OK"],
                                      "slow": ["OK", "OK", "TL"],
                                      "wrong": ["OK", "WA", "OK"]}), [])

    def test_contradictions(self):
        self.assertEqual(self.assess({"main": ["OK", "WA", "OK"],
                                      "slow": ["OK", "OK", "OK"],
                                      "wrong": ["OK", "OK", "RE"]}), [
            ("main", "group small permits OK", [2]),
            ("slow", "group full requires TL on some test", []),
            ("wrong", "group full permits OK/WA", [3]),
            ("wrong", "group any permits OK/WA", [3]),
            ("wrong", "group any requires WA on some test", []),
        ])

    def test_slow_expected_ok_program_is_warned_about(self):
        results = {"main": {1: judge.Run(cpu=0.2), 2: judge.Run(cpu=0.7), 3: judge.Run(cpu=0.1)}}
        _, contradictions, warnings = runner.assess_cells(self.p, ["main"], results)
        self.assertEqual(contradictions, [])
        self.assertEqual(len(warnings), 1)
        self.assertIn("main is expected OK on group small but takes 0.70 s on test 02", warnings[0])


class Shrinking(unittest.TestCase):
    """The plain reductions of a problem without its own, on a made-up
    difference: each case's numbers move towards 0 as far as the rules
    (valid, still differing) allow."""

    class Rules:
        def __init__(self, valid, differ):
            self.valid_numbers, self.differ_numbers = valid, differ

        def valid(self, data):
            return self.valid_numbers([int(x) for x in data.split()])

        def differ(self, data):
            return self.differ_numbers([int(x) for x in data.split()]) or None

    def test_numbers_move_towards_zero_and_the_smallest_valid_magnitude(self):
        cases = [
            # negative values rise towards 0 as positive ones fall
            (b"-1244808945 -4217855457\n", lambda v: True,
             lambda v: v[0] <= -1001 and v[1] <= -5001, b"-1001 -5001\n"),
            (b"981 -77 5\n", lambda v: True, lambda v: v[0] > 100, b"101 0 0\n"),
            # the smallest magnitude the validator allows, either sign
            (b"1000000 -1000000\n", lambda v: all(abs(x) >= 7 for x in v), lambda v: True,
             b"7 -7\n"),
        ]
        with tempfile.TemporaryDirectory() as root:   # a problem without hooks
            made_up = package.Problem(name="made_up", root=root, build=root)
            for data, valid, differ, expected in cases:
                with self.subTest(data=data):
                    found, _ = shrink.shrink(made_up, data, True, self.Rules(valid, differ), 2)
                    self.assertEqual(found, expected)


class FuzzTriage(unittest.TestCase):
    """How make fuzz sorts the crashes AFL saves, on real runs of built
    programs (AFL itself runs in make fuzz and CI's short pass)."""

    def test_crashes_are_sorted_and_findings_saved(self):
        toolcases.triage_cases(self, [
            # target, problem, input file, crash, expected (stops, not held to, unreproduced, findings)
            ("judge_target", "judge", "judge.in", b"answer 1\n", (0, 0, 1, [])),
            ("judge_target", "judge", "judge.in", b"abort\n", (0, 0, 0, ["killed by SIGABRT"])),
        ], tempfile.TemporaryDirectory)


# A line of code and every mutant of it, in order: (operator, mutated line).
MUTATED_LINES = [
    ("    if (a < b && c != 0)",
     [("relational", "    if (a <= b && c != 0)"), ("relational", "    if (a > b && c != 0)"),
      ("logical", "    if (a < b || c != 0)"), ("relational", "    if (a < b && c == 0)"),
      ("constant", "    if (a < b && c != 1)"), ("constant", "    if (a < b && c != -1)")]),
    ("vector<pair<int, int>> v;  // x < y",
     [("type", "vector<pair<short, int>> v;  // x < y"),
      ("type", "vector<pair<int, short>> v;  // x < y")]),
    ("long long n = 10LL - x;",
     [("type", "int n = 10LL - x;"), ("constant", "long long n = 11LL - x;"),
      ("constant", "long long n = 9LL - x;")]),
    ("return wrap((ull)s - 0) >> 1;",
     [("type", "return wrap((unsigned)s - 0) >> 1;"),
      ("constant", "return wrap((ull)s - 1) >> 1;"),
      ("constant", "return wrap((ull)s - -1) >> 1;"),
      ("constant", "return wrap((ull)s - 0) >> 2;"),
      ("constant", "return wrap((ull)s - 0) >> 0;")]),
    ("    assert(f(x) == 1);  // the guard",
     [("assert", "    ((void)0);  // the guard"),
      ("relational", "    assert(f(x) != 1);  // the guard"),
      ("constant", "    assert(f(x) == 2);  // the guard"),
      ("constant", "    assert(f(x) == 0);  // the guard")]),
    ('    printf(i < n ? "%d " : "%d\\n", x);',
     [("relational", '    printf(i <= n ? "%d " : "%d\\n", x);'),
      ("relational", '    printf(i > n ? "%d " : "%d\\n", x);'),
      ("output", '    printf(i < n ? "%d" : "%d\\n", x);'),
      ("output", '    printf(i < n ? "%d\\n" : "%d\\n", x);'),
      ("output", '    printf(i < n ? "%d " : "%d", x);'),
      ("output", '    printf(i < n ? "%d " : "%d ", x);')]),
    ("    cout << r << endl;", [("output", "    cout << r << ' ';")]),
    ('    cerr << x << " " << endl;', []),
    ("typedef unsigned long long ull;", [("type", "typedef unsigned ull;")]),
    ("int main() {", []),
    ('    fprintf(stderr, "a < b");  /* 1 < 2 */', []),
]

class Mutants(unittest.TestCase):
    def test_operators_mutate_each_place_of_a_line_once(self):
        for line, want in MUTATED_LINES:
            with self.subTest(line=line):
                toks, _ = mutate.tokens(line, False)
                self.assertEqual(mutate.line_mutants(line, toks), want)

    def test_only_the_programs_own_lines_are_mutated(self):
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "h.h"), "w") as f:
                f.write("#pragma once\nint twice(int x) { return 2 * x; }\n")
            source = os.path.join(work, "p.cpp")
            with open(source, "w") as f:
                f.write('#include "h.h"\nint three() {\n    return 3;\n}\n')
            text = mutate.single.expand(source)
            own, _ = mutate.own_lines(source, [], text, "own")
            self.assertEqual([m[1:] for m in mutate.mutants(text, own, "token")],
                             [("type", "int three() {", "short three() {"),
                              ("constant", "    return 3;", "    return 4;"),
                              ("constant", "    return 3;", "    return 2;")])
            every, _ = mutate.own_lines(source, [], text, "project")
            self.assertEqual(len(mutate.mutants(text, every, "token")), 7)


if __name__ == "__main__":
    unittest.main()
