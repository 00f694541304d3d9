"""arithnumbers' cases of the tools' tests: its validator's and generator's
malformed input and arguments, stress adding a counterexample to the plan
in its groups, and the mutant search choosing the lines of a program's own
headers. The logic shared by every problem is tests/toolcases.py."""
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import toolcases  # noqa: E402
from toolcases import BUILD  # noqa: E402
from searches import mutate  # noqa: E402

# group, test, the validator's message
MALFORMED = [
    (None, "0 5\n", "line 1, field 1: l = 0 has a leading zero"),
    (None, "07 9\n", "line 1, field 1: l = 07 has a leading zero"),
    (None, "9 8\n", "line 1: l = 9 violates l <= r = 8"),
    (None, "1 -5\n", "line 1, field 2: r = -5 is not a string of digits"),
    (None, "1 " + "1" * 100010 + "\n",
     "line 1, field 2: length of r = 100010 violates [1, 100009]"),
    ("sub1", "1 1000000001\n", "line 1: r = 1000000001 violates [1, 1000000000]"),
    ("sub1", "5 100006\n", "line 1: r - l = 100001 violates [0, 100000]"),
    ("sub2", "5 12\n", "line 1: length of l = 1 violates length of r = 2"),
    ("sub3", "2 10\n", "line 1: l = 2 violates l = 1"),
    ("sub3", "1 20\n", "line 1: r = 20 is not a power of ten"),
]

VALID = [
    ("sub3", "1 1000\n"),
    ("sub1", "999900000 1000000000\n"),
]

# generator arguments, the message it stops with
ARGUMENT_ERRORS = [
    (["power", "k=-1"], "argument k = -1 violates [0, 100008]"),
    (["random", "len=3", "minlen=4"], "argument minlen = 4 violates [1, 3]"),
    (["trim", "len=5", "minlen=1"], "argument minlen = 1 violates [2, 5]"),
    (["near", "same=2"], "argument same = 2 violates [0, 1]"),
]

INVOCATIONS = [
    ["trim", "len=40", "seed=7"],
]


class Validators(toolcases.ValidatorCases, unittest.TestCase):
    PROBLEM, MALFORMED, VALID = "arithnumbers", MALFORMED, VALID


class GeneratorArguments(toolcases.GeneratorArgumentCases, unittest.TestCase):
    PROBLEM, ARGUMENT_ERRORS = "arithnumbers", ARGUMENT_ERRORS


class Generators(toolcases.GeneratorCases, unittest.TestCase):
    PROBLEM, INVOCATIONS = "arithnumbers", INVOCATIONS


class Stress(unittest.TestCase):
    def test_new_counterexample_is_added_as_a_sample_in_its_groups(self):
        with tempfile.TemporaryDirectory() as work:
            shutil.copytree(os.path.join(ROOT, "package", "arithnumbers"),
                            os.path.join(work, "arithnumbers"))
            plan = os.path.join(work, "arithnumbers", "tests.txt")
            with open(plan) as f:
                kept = [line for line in f if "sample 07" not in line]
            with open(plan, "w") as f:
                f.writelines(kept)
            # three seeds a size find it as the default's thirty do, in a
            # fifth of the runs
            code, out = toolcases.stress("arithnumbers", "arithnumbers_full_trim", "--append",
                                         "--seeds", "3", package_dir=work)
            self.assertEqual(code, 1, out)
            self.assertIn("smallest counterexample found: l of 2 and r of 2 digits", out)
            with open(plan) as f:
                last = f.read().splitlines()[-1]
            self.assertEqual(last, "sub1,sub2  sample arithnumbers_full_trim-1")
            with open(os.path.join(work, "arithnumbers", "samples",
                                   "arithnumbers_full_trim-1.in")) as f:
                self.assertEqual(f.read(), "11 11\n")


class StatementOperators(unittest.TestCase):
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
