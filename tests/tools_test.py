"""The package's own tools: validators reject malformed tests with the
right message, the checker says what differs, the judge gives the right
verdict to programs that crash, loop, write nothing or use too much memory,
the loader refuses malformed packages with the right message, stress finds,
shrinks and records differences, and generators repeat themselves for one
seed and refuse arguments out of range."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import prepared  # noqa: E402
from searches import fuzz  # noqa: E402
from sandbox import judge  # noqa: E402
from searches import mutate  # noqa: E402
from model import package  # noqa: E402
from matrix import runner  # noqa: E402
from model import hooks  # noqa: E402
from searches import shrink  # noqa: E402

LAMPS_HOOKS = hooks.of_folder(os.path.join(ROOT, "package", "lamps"))


def tool(problem, name):
    return os.path.join(BUILD, "package", problem, name)


def validate(problem, text, group=None, args=None):
    command = [tool(problem, "validator")] + (["--group", group] if group else []) + (args or [])
    done = subprocess.run(command, input=text.encode("latin-1"), capture_output=True, timeout=60)
    return done.returncode, done.stderr.decode().strip()


# problem, group, test, the validator's message
MALFORMED = [
    ("lamps", None, "3\n1 2\n2 3\n0 0\n0 0\n10001 10001\n", "line 6: l = 10001 violates [0, 10000]"),
    ("lamps", None, "3\n1 2\n2 3\n0 0\n0 0\n5 10001\n", "line 6: r = 10001 violates [5, 10000]"),
    ("lamps", None, "3\n1 2\n2 3\n0 0\n3 2\n0 0\n", "line 5: r = 2 violates [3, 10000]"),
    ("lamps", None, "3\n1 2\n2 1\n0 0\n0 0\n0 0\n", "line 3: edge 2 1 closes a cycle"),
    ("lamps", None, "3\n1 2\n2 4\n0 0\n0 0\n0 0\n", "line 3: b = 4 violates [1, 3]"),
    ("lamps", None, "3\n0 1\n2 3\n0 0\n0 0\n0 0\n", "line 2: a = 0 violates [1, 3]"),
    ("lamps", None, "3\n1 2\n4 3\n0 0\n0 0\n0 0\n", "line 3: a = 4 violates [1, 3]"),
    ("lamps", None, "3\n1  2\n2 3\n0 0\n0 0\n0 0\n", "line 2: expected b, found a blank"),
    ("lamps", None, "3\n1 2 \n2 3\n0 0\n0 0\n0 0\n", "line 2: expected end of line, found a blank"),
    ("lamps", None, "3\r\n1 2\n2 3\n0 0\n0 0\n0 0\n", "line 1: n = 3\\r is not an integer"),
    ("lamps", None, "3\n1 2\n3 2\0\n0 0\n0 0\n0 0\n", "line 3: b = 2\\0 is not an integer"),
    ("lamps", None, "3\n1 2\n3 \x7f2\n", "line 3: b = \\x7f2 is not an integer"),
    ("lamps", None, "3\n1 2\n3\t2\n", "line 3: a = 3\\t2 is not an integer"),
    ("lamps", None, "3\n1 2\n\0", "line 3: a = \\0 is not an integer"),
    ("lamps", None, "2\n1 2\n0 0\n0 0\n\x01", "line 5: expected end of file, found byte 0x01"),
    ("divisible", None, "12\\\n", "line 1: the number = 12\\\\ is not a string of digits"),
    ("divisible", None, "1" * 30 + "\xff\n",
     "line 1: the number = 111111111111...11111\\xff (31 characters) is not a string of digits"),
    ("lamps", None, "2\n1 2\n0 0\n0 0", "line 4: expected end of line, found end of file"),
    ("lamps", None, "2\n1 2\n0 0\n0 0\n\n", "line 5: expected end of file, found end of line"),
    ("lamps", None, "0\n", "line 1: n = 0 violates [1, 100000]"),
    ("lamps", None, "02\n1 2\n0 0\n0 0\n", "line 1: n = 02 is not in canonical form"),
    ("lamps", None, "2\n1 2\n0 0\n", "line 4: expected l, found end of file"),
    ("lamps", "exp", "16\n", "line 1: n = 16 violates [1, 15]"),
    ("lamps", "exp", "2\n1 2\n0 2\n0 0\n", "line 3: r = 2 violates [0, 1]"),
    ("lamps", "n2", "2001\n", "line 1: n = 2001 violates [1, 2000]"),
    ("arithnumbers", None, "0 5\n", "line 1: l = 0 has a leading zero"),
    ("arithnumbers", None, "07 9\n", "line 1: l = 07 has a leading zero"),
    ("arithnumbers", None, "9 8\n", "line 1: l = 9 violates l <= r = 8"),
    ("arithnumbers", None, "1 -5\n", "line 1: r = -5 is not a string of digits"),
    ("arithnumbers", None, "1 " + "1" * 100010 + "\n", "line 1: length of r = 100010 violates [1, 100009]"),
    ("arithnumbers", "sub1", "1 1000000001\n", "line 1: r = 1000000001 violates [1, 1000000000]"),
    ("arithnumbers", "sub1", "5 100006\n", "line 1: r - l = 100001 violates [0, 100000]"),
    ("arithnumbers", "sub2", "5 12\n", "line 1: length of l = 1 violates length of r = 2"),
    ("arithnumbers", "sub3", "2 10\n", "line 1: l = 2 violates l = 1"),
    ("arithnumbers", "sub3", "1 20\n", "line 1: r = 20 is not a power of ten"),
    ("divisible", None, "\n", "line 1: expected the number, found end of line"),
    ("divisible", None, "12 9\n", "line 1: expected end of line, found a blank"),
    ("divisible", None, "12a\n", "line 1: the number = 12a is not a string of digits"),
    ("divisible", None, "1" * 100010 + "\n", "line 1: length of the number = 100010 violates [1, 100009]"),
    ("pairs", None, "5 -1\n", "line 1: s = -1 violates [0, 1000000000000000000]"),
    ("pairs", None, "5 1000000000000000001\n", "line 1: s = 1000000000000000001 violates [0, 1000000000000000000]"),
    ("pairs", None, "99999999999999999999 1\n", "line 1: n = 99999999999999999999 violates [0, 1000000000000000000]"),
    ("pairs", None, "5\n7\n", "line 1: expected a single blank, found end of line"),
    ("pairs", None, "+5 7\n", "line 1: n = +5 is not an integer"),
    ("pairs", "small", "1001 7\n", "line 1: n = 1001 violates [0, 1000]"),
    ("pairs", "medium", "5 1000001\n", "line 1: s = 1000001 violates [0, 1000000]"),
    ("pairs", "int32", "2147483648 7\n", "line 1: n = 2147483648 violates [0, 2147483647]"),
]

VALID = [
    ("lamps", "exp", "1\n0 1\n"),
    ("lamps", None, "3\n3 2\n1 2\n0 0\n5 10000\n0 0\n"),
    ("arithnumbers", "sub3", "1 1000\n"),
    ("arithnumbers", "sub1", "999900000 1000000000\n"),
    ("divisible", None, "0012\n"),
    ("pairs", "int32", "2147483647 0\n"),
    ("pairs", None, "1000000000000000000 1000000000000000000\n"),
]


class Validators(unittest.TestCase):
    def test_malformed_tests_are_rejected_with_their_message(self):
        for problem, group, text, message in MALFORMED:
            with self.subTest(problem=problem, group=group, test=text[:40]):
                code, err = validate(problem, text, group)
                self.assertEqual((code, err), (1, message))

    def test_valid_tests_pass(self):
        for problem, group, text in VALID:
            with self.subTest(problem=problem, group=group, test=text[:40]):
                self.assertEqual(validate(problem, text, group), (0, ""))

    def test_testset_is_accepted_and_ignored(self):
        for args in (["--testset", "tests", "--group", "exp"], ["--group", "exp", "--testset", "x"]):
            with self.subTest(args=args):
                self.assertEqual(validate("lamps", "1\n0 1\n", args=args), (0, ""))
                self.assertEqual(validate("lamps", "16\n", args=args),
                                 (1, "line 1: n = 16 violates [1, 15]"))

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

    def test_wrong_command_lines_are_refused(self):
        usage = ("usage: validator [--group NAME] [--testset NAME] "
                 "[--testOverviewLogFileName FILE] < test")
        cases = [
            (["--group"], "validator: --group needs a value"),
            (["--grp", "exp"], "validator: unknown argument --grp"),
            (["--group", "exp", "--group", "n2"], "validator: --group given twice"),
            (["--testset", "a", "--testset", "b"], "validator: --testset given twice"),
            (["--group", "exp", "--testset"], "validator: --testset needs a value"),
            (["exp"], "validator: unknown argument exp"),
            (["--group", "huge"], "validator: unknown group huge"),
            (["--group", ""], "validator: unknown group "),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assertEqual(validate("lamps", "1\n0 1\n", args=args), (2, message + "\n" + usage))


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
    """What the three front ends say for a verdict (OK, WA or FAIL)."""
    line = message + "\n"
    # CMS shows contestants the line on standard error: its own translated
    # verdict, never the expected answer.
    said = {"checker": ({"OK": 0, "WA": 1, "FAIL": 3}[verdict], line),
            "cms": (1, "", line) if verdict == "FAIL" else
                   (0, "1.0\n", "translate:success\n") if verdict == "OK" else
                   (0, "0.0\n", "translate:wrong\n")}
    if kattis:
        said["kattis"] = ({"OK": 42, "WA": 43, "FAIL": 1}[verdict], line)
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
            cases = [
                (os.path.join(work, "none"), "no output file"),
                (work, "cannot read the output: a folder"),
                # Readable by name, but every read fails.
                ("/proc/self/mem", "cannot read the output: Input/output error"),
            ]
            for output, message in cases:
                with self.subTest(output=output):
                    self.assertEqual(front_ends(work, output, ans),
                                     expected("WA", message, kattis=os.path.exists(output)))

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
        message = (f"token 1: expected 7, found 77777777777777777777...7777777777 "
                   f"({size} characters)\n")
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
                        self.assertEqual((done.returncode, done.stdout.decode()), (1, message))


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

    def test_program_sees_only_its_input_in_a_fresh_directory(self):
        for _ in range(2):  # the second run must not see the first one's files
            run = self.verdict("list", answer=b"judge.in\n")
            self.assertEqual((run.verdict, run.output), ("OK", b"judge.in\n"), run.message)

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


class Stress(unittest.TestCase):
    def stress(self, *args, package_dir=None):
        command = [sys.executable, os.path.join(ROOT, "tools", "stress.py"), *args,
                   "--build", BUILD]
        if package_dir:
            command += ["--package", package_dir]
        done = subprocess.run(command, capture_output=True, timeout=600)
        return done.returncode, done.stdout.decode()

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

            code, out = self.stress("pairs", "pairs_unhalved", "--append", package_dir=work)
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
            code, out = self.stress("pairs", "pairs_unhalved", "--append", package_dir=work)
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

    def test_lamps_counterexample_is_shrunk_to_a_few_vertices(self):
        code, out = self.stress("lamps", "lamps_alt", "--mode", "random max=1")
        self.assertEqual(code, 1, out)
        self.assertIn("smallest counterexample found: 3 vertices, values up to 1", out)
        self.assertIn("checker: token 2: expected 0, found 1", out)

    def test_new_counterexample_is_added_as_a_sample_in_its_groups(self):
        with tempfile.TemporaryDirectory() as work:
            shutil.copytree(os.path.join(ROOT, "package", "arithnumbers"),
                            os.path.join(work, "arithnumbers"))
            plan = os.path.join(work, "arithnumbers", "tests.txt")
            with open(plan) as f:
                kept = [line for line in f if "sample 07" not in line]
            with open(plan, "w") as f:
                f.writelines(kept)
            code, out = self.stress("arithnumbers", "arithnumbers_full_trim", "--append",
                                    package_dir=work)
            self.assertEqual(code, 1, out)
            self.assertIn("smallest counterexample found: l of 2 and r of 2 digits", out)
            with open(plan) as f:
                last = f.read().splitlines()[-1]
            self.assertEqual(last, "sub1,sub2  sample arithnumbers_full_trim-1")
            with open(os.path.join(work, "arithnumbers", "samples",
                                   "arithnumbers_full_trim-1.in")) as f:
                self.assertEqual(f.read(), "11 11\n")

    def test_agreeing_pair_reports_no_difference_and_its_coverage(self):
        code, out = self.stress("pairs", "pairs_alt", "--max-size", "4096", "--seeds", "5")
        self.assertEqual(code, 0, out)
        self.assertIn("largest size reached: max=4096 of max=4096 (13 of 13 sizes, 65 tests, "
                      "5 seeds a size)\n", out)
        self.assertIn("no difference found between pairs_alt and pairs_formula", out)

    def test_budget_spent_before_the_largest_size_is_its_own_status(self):
        code, out = self.stress("pairs", "pairs_alt", "--tries", "5")
        self.assertEqual(code, 3, out)
        self.assertIn("largest size reached: max=16 of max=1000000000000000000 (5 of 61 sizes, "
                      "5 tests, 1 seed a size)\n", out)
        self.assertNotIn("no difference found", out)
        self.assertIn("stress: the budget ran out before the largest size", out)

    def test_every_size_is_tried_before_a_second_seed(self):
        # 32-bit arithmetic fails only on the largest sizes; the default
        # budget reaches them in its first pass; the sizes below are then
        # tried with the other seeds, while the budget lasts.
        code, out = self.stress("pairs", "pairs_formula32", "--jobs", "3")
        self.assertEqual(code, 1, out)
        self.assertIn("difference at max=4294967296 (seed 1); trying the smaller sizes\n", out)
        self.assertIn("largest size reached: max=4294967296 of max=1000000000000000000 "
                      "(33 of 61 sizes, ", out)
        self.assertIn("difference found: generator random max=4294967296 seed=1\n", out)
        self.assertIn("smallest counterexample found: n = 1073741824, s = 2147483648", out)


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

    def test_inputs_that_are_not_trees(self):
        cases = [
            (b"3\n1 2\n2 3\n0 0\n0 0\n0 0\n", True),
            (b"3 1 2 2 3", True),
            (b"3\n1 2\nx 1\n", True),
            (b"", True),
            (b"-4\n", True),
            (b"3\n1 2\n2 1\n", False),
            (b"2\n1 1\n", False),
            (b"4\n1 2\n2 3\n3 1\n", False),
            (b"+4 1 2 3 4 4 3", False),
        ]
        for data, tree in cases:
            with self.subTest(data=data):
                self.assertEqual(LAMPS_HOOKS.is_tree_input(data), tree)
                target = fuzz.Target("any", "program", "lamps", [])
                self.assertEqual(fuzz.held_to(target, data), tree)
                target.kind = "validator"
                self.assertTrue(fuzz.held_to(target, data))

    def test_crashes_are_sorted_and_findings_saved(self):
        target_bin = os.path.join(BUILD, "tests", "judge_target")
        cases = [
            # target, problem, input file, crash, expected (stops, not held to, unreproduced, findings)
            ("lamps_ref_exp", "lamps", "lamps.in", b"16\n", (1, 0, 0, [])),
            ("lamps_ref", "lamps", "lamps.in", b"2\n1 1\n0 0\n0 0\n", (0, 1, 0, [])),
            ("judge_target", "judge", "judge.in", b"answer 1\n", (0, 0, 1, [])),
            ("judge_target", "judge", "judge.in", b"abort\n", (0, 0, 0, ["killed by SIGABRT"])),
        ]
        for name, problem, input_file, crash, (stops, not_held, unreproduced, kinds) in cases:
            with self.subTest(target=name, crash=crash), tempfile.TemporaryDirectory() as work:
                binary = target_bin if name == "judge_target" else os.path.join(BUILD, "bin", name)
                target = fuzz.Target(name, "program", problem, [binary], input_file=input_file)
                crashes = os.path.join(work, name, "out", "default", "crashes")
                os.makedirs(crashes)
                with open(os.path.join(crashes, "id:000000,sig:06"), "wb") as f:
                    f.write(crash)
                findings = os.path.join(work, "findings")
                os.makedirs(findings)
                fuzz.triage(target, work, findings)
                self.assertEqual((target.stops, target.not_held, target.unreproduced),
                                 (stops, not_held, unreproduced))
                self.assertEqual([f.split(":")[0] for f in target.findings], kinds)
                if kinds:
                    with open(os.path.join(findings, name + "-1.in"), "rb") as f:
                        self.assertEqual(f.read(), crash)
                    with open(os.path.join(findings, name + "-1.txt")) as f:
                        self.assertIn("kind: killed by SIGABRT", f.read())


class Generators(unittest.TestCase):
    def test_same_seed_same_test_and_unknown_arguments_stop(self):
        invocations = [
            ("lamps", ["random", "n=50", "segs=balanced", "width=2", "seed=7"]),
            ("arithnumbers", ["trim", "len=40", "seed=7"]),
            ("divisible", ["random", "len=40", "res=2", "seed=7"]),
            ("pairs", ["border", "max=1000000", "seed=7"]),
            ("divisible", ["nines", "len=4000", "other=3", "seed=7"]),
            ("pairs", ["far", "max=1000000000000000000", "seed=7"]),
        ]
        for problem, args in invocations:
            with self.subTest(problem=problem):
                run = lambda a: subprocess.run([tool(problem, "generator")] + a,
                                               capture_output=True, timeout=60)
                first, second = run(args), run(args)
                self.assertEqual(first.returncode, 0, first.stderr)
                self.assertEqual(first.stdout, second.stdout)
                self.assertNotEqual(first.stdout, run(args[:-1] + ["seed=8"]).stdout)
                wrong = run(args + ["sede=1"])
                self.assertEqual(wrong.returncode, 2)
                self.assertIn("unknown argument sede", wrong.stderr.decode())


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

    def run_mutate(self, work, *args):
        command = [sys.executable, os.path.join(ROOT, "tools", "mutate.py"), "--problem", "pairs",
                   "--source", os.path.join(work, "small.cpp"), "--package",
                   os.path.join(work, "package"), "--build", os.path.join(work, "build"),
                   "--markdown", os.path.join(work, "mutants.md"), "--tries", "30",
                   "--seconds", "600", "--jobs", str(prepared.jobs()), "--families", "token",
                   *args]
        done = subprocess.run(command, capture_output=True, timeout=1200)
        self.assertEqual(done.returncode, 0, done.stdout.decode() + done.stderr.decode())
        with open(os.path.join(work, "mutants.md")) as f:
            return done.stdout.decode(), f.read()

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

            out, report = self.run_mutate(work, "--append")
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
            again, report = self.run_mutate(work)
            row = [line for line in report.splitlines() if line.startswith("| pairs | small |")]
            self.assertEqual(row[0], f"| pairs | small | {made} | {built} | {killed + survived} "
                             f"| 0 | {equivalent} | 100.0% |", report)


# problem, generator arguments, the message it stops with
ARGUMENT_ERRORS = [
    ("divisible", ["random", "len=10", "res=3"], "argument res = 3 violates [0, 2]"),
    ("divisible", ["random", "len=0"], "argument len = 0 violates [1, 100009]"),
    ("divisible", ["random", "len=5", "minlen=6"], "argument minlen = 6 violates [1, 5]"),
    ("divisible", ["random", "set=1x"], "argument set = 1x is not a non-empty string of digits"),
    ("pairs", ["border", "max=1"], "argument max = 1 violates [2, 1000000000000000000]"),
    ("pairs", ["random", "max=5", "min=9"], "argument min = 9 violates [0, 5]"),
    ("pairs", ["random", "max=1000000000000000001"],
     "argument max = 1000000000000000001 violates [0, 1000000000000000000]"),
    ("pairs", ["random", "max=99999999999999999999"],
     "max=99999999999999999999 is out of the 64-bit range"),
    ("lamps", ["random", "n=5", "max=3", "reach=0"], "argument reach = 0 violates [1, 5]"),
    ("lamps", ["random", "n=0"], "argument n = 0 violates [1, 100000]"),
    ("lamps", ["path", "n=4", "max=10001"], "argument max = 10001 violates [0, 10000]"),
    ("lamps", ["caterpillar", "n=4", "spine=5"], "argument spine = 5 violates [1, 4]"),
    ("arithnumbers", ["power", "k=-1"], "argument k = -1 violates [0, 100008]"),
    ("arithnumbers", ["random", "len=3", "minlen=4"], "argument minlen = 4 violates [1, 3]"),
    ("arithnumbers", ["trim", "len=5", "minlen=1"], "argument minlen = 1 violates [2, 5]"),
    ("arithnumbers", ["near", "same=2"], "argument same = 2 violates [0, 1]"),
]


class GeneratorArguments(unittest.TestCase):
    def test_arguments_out_of_range_stop_with_the_argument_and_its_range(self):
        for problem, args, message in ARGUMENT_ERRORS:
            with self.subTest(problem=problem, args=args):
                done = subprocess.run([tool(problem, "generator")] + args + ["seed=1"],
                                      capture_output=True, timeout=60)
                self.assertEqual((done.returncode, done.stdout, done.stderr.decode()),
                                 (2, b"", f"generator: {message}\n"))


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
    ("tests.txt", "small,medium,int32  example", "small,medium  example",
     "{p}/tests.txt:1 (sample 01) belongs to small,medium,int32 but the plan lists it "
     "in small,medium"),
    ("tests.txt", "int32  sample 02", "medium,int32  sample 02",
     "{p}/tests.txt:3 (sample 02) fails validation: group medium: line 1: n = 2147483647 "
     "violates [0, 1000000]"),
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
    ("verdicts.txt", "pairs_formula  *", "pairs_alt  *",
     "{p}/verdicts.txt: no expectation for the main solution pairs_formula"),
    ("verdicts.txt", "pairs_formula  score  100\n", "",
     "{p}/verdicts.txt: pairs_formula has no expected score ('pairs_formula score N' or "
     "'pairs_formula score LOW-HIGH')"),
    ("problem.txt", "full 25", "full 20", "{p}/problem.txt: the points sum to 95, not 100"),
    ("problem.txt", "points small 25 medium 25", "points medium 25 small 25",
     "{p}/problem.txt: needs 'points' for the groups small medium int32 full, in that order"),
    ("problem.txt", "bench-floor pairs_formula floor_pairs_stream\n", "",
     "{p}/problem.txt: pairs_formula expected OK everywhere but without a 'bench-floor' line"),
    ("problem.txt", "time 1", "time", "{p}/problem.txt:4: cannot read 'time': expected "
     "'time SECONDS'"),
    ("problem.txt", "time 1", "limit 1", "{p}/problem.txt:4: cannot read 'limit 1': a line "
     "starts with one of main, groups, points, time, memory, output, stress-size, "
     "stress-mode, bench-test, bench-floor, bounds"),
]


class Loader(unittest.TestCase):
    """package.load and package.prepare on malformed packages, and the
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
                package.prepare(p, 2, log=log.append)
                self.assertEqual(log, said)
                with open(p.input_path(p.tests[2])) as f:
                    self.assertEqual(f.read(), change or "2147483647 5\n")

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


if __name__ == "__main__":
    unittest.main()
