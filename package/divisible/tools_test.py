"""divisible's cases of the tools' tests: its validator's and generator's
malformed input and arguments. The logic shared by every problem is
tests/toolcases.py."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests"))
import toolcases  # noqa: E402

# group, test, the validator's message
MALFORMED = [
    (None, "12\\\n", "line 1, field 1: the number = 12\\\\ is not a string of digits"),
    (None, "1" * 30 + "\xff\n",
     "line 1, field 1: the number = 111111111111...11111\\xff (31 characters) "
     "is not a string of digits"),
    (None, "\n", "line 1, field 1: expected the number, found end of line"),
    (None, "12 9\n", "line 1, after field 1: expected end of line, found a blank"),
    (None, "12a\n", "line 1, field 1: the number = 12a is not a string of digits"),
    (None, "1" * 100010 + "\n",
     "line 1, field 1: length of the number = 100010 violates [1, 100009]"),
]

VALID = [
    (None, "0012\n"),
]

# generator arguments, the message it stops with
ARGUMENT_ERRORS = [
    (["random", "len=10", "res=3"], "argument res = 3 violates [0, 2]"),
    (["random", "len=0"], "argument len = 0 violates [1, 100009]"),
    (["random", "len=5", "minlen=6"], "argument minlen = 6 violates [1, 5]"),
    (["random", "set=1x"], "argument set = 1x is not a non-empty string of digits"),
]

INVOCATIONS = [
    ["random", "len=40", "res=2", "seed=7"],
    ["nines", "len=4000", "other=3", "seed=7"],
]


class Validators(toolcases.ValidatorCases, unittest.TestCase):
    PROBLEM, MALFORMED, VALID = "divisible", MALFORMED, VALID


class GeneratorArguments(toolcases.GeneratorArgumentCases, unittest.TestCase):
    PROBLEM, ARGUMENT_ERRORS = "divisible", ARGUMENT_ERRORS


class Generators(toolcases.GeneratorCases, unittest.TestCase):
    PROBLEM, INVOCATIONS = "divisible", INVOCATIONS


if __name__ == "__main__":
    unittest.main()
