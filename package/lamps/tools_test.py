"""lamps' cases of the tools' tests: its validator's and generator's
malformed input and arguments, stress shrinking a counterexample to a few
vertices, fuzz's rule that a program is held only to trees, and the judge
running the reference's deep recursion on a path under one process. The
logic shared by every problem is tests/toolcases.py."""
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests"))
import toolcases  # noqa: E402
from toolcases import BUILD, validate  # noqa: E402
from model import hooks  # noqa: E402
from sandbox import judge  # noqa: E402
from searches import fuzz  # noqa: E402

HOOKS = hooks.of_folder(HERE)

# group, test, the validator's message
MALFORMED = [
    (None, "3\n1 2\n2 3\n0 0\n0 0\n10001 10001\n",
     "line 6, field 1: l = 10001 violates [0, 10000]"),
    (None, "3\n1 2\n2 3\n0 0\n0 0\n5 10001\n", "line 6, field 2: r = 10001 violates [5, 10000]"),
    (None, "3\n1 2\n2 3\n0 0\n3 2\n0 0\n", "line 5, field 2: r = 2 violates [3, 10000]"),
    (None, "3\n1 2\n2 1\n0 0\n0 0\n0 0\n", "line 3: edge 2 1 closes a cycle"),
    (None, "3\n1 2\n2 4\n0 0\n0 0\n0 0\n", "line 3, field 2: b = 4 violates [1, 3]"),
    (None, "3\n0 1\n2 3\n0 0\n0 0\n0 0\n", "line 2, field 1: a = 0 violates [1, 3]"),
    (None, "3\n1 2\n4 3\n0 0\n0 0\n0 0\n", "line 3, field 1: a = 4 violates [1, 3]"),
    (None, "3\n1  2\n2 3\n0 0\n0 0\n0 0\n", "line 2, field 2: expected b, found a blank"),
    (None, "3\n1 2 \n2 3\n0 0\n0 0\n0 0\n",
     "line 2, after field 2: expected end of line, found a blank"),
    (None, "3\r\n1 2\n2 3\n0 0\n0 0\n0 0\n", "line 1, field 1: n = 3\\r is not an integer"),
    (None, "3\n1 2\n3 2\0\n0 0\n0 0\n0 0\n", "line 3, field 2: b = 2\\0 is not an integer"),
    (None, "3\n1 2\n3 \x7f2\n", "line 3, field 2: b = \\x7f2 is not an integer"),
    (None, "3\n1 2\n3\t2\n", "line 3, field 1: a = 3\\t2 is not an integer"),
    (None, "3\n1 2\n\0", "line 3, field 1: a = \\0 is not an integer"),
    (None, "2\n1 2\n0 0\n0 0\n\x01", "line 5, field 1: expected end of file, found byte 0x01"),
    (None, "2\n1 2\n0 0\n0 0", "line 4, after field 2: expected end of line, found end of file"),
    (None, "2\n1 2\n0 0\n0 0\n\n", "line 5, field 1: expected end of file, found end of line"),
    (None, "0\n", "line 1, field 1: n = 0 violates [1, 100000]"),
    (None, "02\n1 2\n0 0\n0 0\n", "line 1, field 1: n = 02 is not in canonical form"),
    (None, "2\n1 2\n0 0\n", "line 4, field 1: expected l, found end of file"),
    ("exp", "16\n", "line 1, field 1: n = 16 violates [1, 15]"),
    ("exp", "2\n1 2\n0 2\n0 0\n", "line 3, field 2: r = 2 violates [0, 1]"),
    ("n2", "2001\n", "line 1, field 1: n = 2001 violates [1, 2000]"),
]

VALID = [
    ("exp", "1\n0 1\n"),
    (None, "3\n3 2\n1 2\n0 0\n5 10000\n0 0\n"),
]

# generator arguments, the message it stops with
ARGUMENT_ERRORS = [
    (["random", "n=5", "max=3", "reach=0"], "argument reach = 0 violates [1, 5]"),
    (["random", "n=0"], "argument n = 0 violates [1, 100000]"),
    (["path", "n=4", "max=10001"], "argument max = 10001 violates [0, 10000]"),
    (["caterpillar", "n=4", "spine=5"], "argument spine = 5 violates [1, 4]"),
]

INVOCATIONS = [
    ["random", "n=50", "segs=balanced", "width=2", "seed=7"],
]


class Validators(toolcases.ValidatorCases, unittest.TestCase):
    PROBLEM, MALFORMED, VALID = "lamps", MALFORMED, VALID

    def test_testset_is_accepted_and_ignored(self):
        for args in (["--testset", "tests", "--group", "exp"], ["--group", "exp", "--testset", "x"]):
            with self.subTest(args=args):
                self.assertEqual(validate("lamps", "1\n0 1\n", args=args), (0, ""))
                self.assertEqual(validate("lamps", "16\n", args=args),
                                 (1, "line 1, field 1: n = 16 violates [1, 15]"))

    def test_wrong_command_lines_are_refused(self):
        usage = ("usage: validator [--group NAME] [--testset NAME] "
                 "[--testOverviewLogFileName FILE] [--testMarkupFileName FILE] "
                 "[--testCase N] [--testCaseFileName FILE] [--boundsLogFileName FILE] < test")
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


class GeneratorArguments(toolcases.GeneratorArgumentCases, unittest.TestCase):
    PROBLEM, ARGUMENT_ERRORS = "lamps", ARGUMENT_ERRORS


class Generators(toolcases.GeneratorCases, unittest.TestCase):
    PROBLEM, INVOCATIONS = "lamps", INVOCATIONS


class Stress(unittest.TestCase):
    def test_lamps_counterexample_is_shrunk_to_a_few_vertices(self):
        code, out = toolcases.stress("lamps", "lamps_alt", "--mode", "random max=1")
        self.assertEqual(code, 1, out)
        self.assertIn("smallest counterexample found: 3 vertices, values up to 1", out)
        self.assertIn("checker: token 2: expected 0, found 1", out)


class FuzzTriage(unittest.TestCase):
    """How make fuzz sorts the crashes AFL saves on lamps' programs, on real
    runs of built programs."""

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
                self.assertEqual(HOOKS.is_tree_input(data), tree)
                target = fuzz.Target("any", "program", "lamps", [])
                self.assertEqual(fuzz.held_to(target, data), tree)
                target.kind = "validator"
                self.assertTrue(fuzz.held_to(target, data))

    def test_crashes_are_sorted_and_findings_saved(self):
        toolcases.triage_cases(self, [
            # target, problem, input file, crash, expected (stops, not held to, unreproduced, findings)
            ("lamps_ref_exp", "lamps", "lamps.in", b"16\n", (1, 0, 0, [])),
            ("lamps_ref", "lamps", "lamps.in", b"2\n1 1\n0 0\n0 0\n", (0, 1, 0, [])),
        ], tempfile.TemporaryDirectory)


@unittest.skipUnless(judge.sandbox() == "sandbox: full", judge.sandbox())
@unittest.skipIf(os.environ.get("SANITIZED") == "1",
                 "the sanitizers' build runs the deep body on a thread")
class OneProcess(toolcases.EightMiBStack, unittest.TestCase):
    """Under a judge that allows the program no second process or thread
    (tests/judge_test.py shows a thread refused under it), and an 8 MiB
    main stack, the reference's deep recursion still has its large stack."""

    def test_a_path_of_100000_vertices(self):
        limits = judge.Limits(cpu=5, processes=1)
        n = 100000
        path = [str(n)] + [f"{v} {v + 1}" for v in range(1, n)]
        path += ["0 1" if v % 3 else "2 3" for v in range(1, n + 1)]
        binary = os.path.join(BUILD, "bin", "lamps_ref")
        test = os.path.join(self.work.name, "lamps.in")
        toolcases.write(test, "\n".join(path) + "\n")
        free = judge.execute(binary, "lamps", test, judge.Limits(cpu=5))
        self.assertEqual(free.verdict, "OK", free.message)
        run = judge.execute(binary, "lamps", test, limits)
        self.assertEqual((run.verdict, run.output), ("OK", free.output), run.message)


if __name__ == "__main__":
    unittest.main()
