"""Where the reader (tools/lib/reader.h) says a test breaks: the line and the
field's position on it, for every kind of failure, in a validator and in a
problem's own checker reading a program's output as a stream. Each case is
a valid test of a made-up format with one fault put in at a known byte; the
place the message must name is counted from the bytes themselves, on a line
of 300,000 values, far beyond the checker's stream buffer and its
compaction."""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from sources import single  # noqa: E402

CXX = ["g++", "-std=c++17", "-O2", "-Wall", "-Wextra", "-Werror"]
if os.environ.get("SANITIZED") == "1":
    CXX += ["-fsanitize=address,undefined", "-fno-sanitize-recover=all"]

# The made-up format: "n w" (n in [1, 10^6], w 1 to 5 digits, no leading
# zero, not 99999), then n values a in [1, 10^9] (not 777) on one line, then
# the end. The validator reads it on standard input; the checker reads a
# program's output in it, strictly (input "0") or as tokens however
# separated (input "1").
FORMAT = r'''#include <string>
#include "reader.h"

inline void read_test() {
    long long n = read_int("n", 1, 1000000);
    read_blank();
    std::string w = read_digits("w", 1, 5, true);
    if (w == "99999")
        reader_fail("w = 99999 is kept back");
    read_eoln();
    for (long long i = 0; i < n; i++) {
        if (i)
            read_blank();
        if (read_int("a", 1, 1000000000) == 777)
            reader_fail_field("a = 777 is kept back");
    }
    read_eoln();
    read_eof();
}
'''

VALIDATOR = r'''#include "format.h"

int main(int argc, char **argv) {
    reader_group(argc, argv, {});
    reader_open();
    read_test();
    return VALID_EXIT;
}
'''

CHECKER = r'''#include "checker.h"
#include "format.h"

void check() {
    long long tokens = read_int("mode", 0, 1);
    read_eoln();
    read_eof();
    read_output();
    if (!tokens) {
        read_test();
        return;
    }
    long long n = next_int("n", 1, 1000000);
    next_token("w");
    for (long long i = 0; i < n; i++)
        if (next_int("a", 1, 1000000000) == 777)
            reader_fail_field("a = 777 is kept back");
    no_more_tokens();
}
'''

N = 300000
# the fields a fault is put at: the first ones, the middle, the last ones
FIELDS = [1, 2, N // 2 + 1, N - 1, N]


def place(data, at, separators):
    """Where the reader stands at byte at, counted from the bytes: the line,
    and the field that starts there or the one it follows."""
    line = data.count(b"\n", 0, at) + 1
    before = data[data.rfind(b"\n", 0, at) + 1:at]
    fields = len(re.findall(b"[^" + re.escape(separators) + b"]+", before))
    if before and before[-1:] not in [bytes([c]) for c in separators]:
        return f"line {line}, after field {fields}"
    return f"line {line}, field {fields + 1}"


class Test:
    """A test of the format, built piece by piece so that the byte of each
    value and separator is known."""

    def __init__(self, values):
        self.head, self.values = f"{len(values)} 12", [str(v) for v in values]
        self.seps = [" "] * (len(values) - 1)
        self.end, self.tail = "\n", ""

    def bytes_and_starts(self):
        """The test's bytes; where each value starts and each separator."""
        parts, starts, seps, at = [self.head + "\n"], [], [], len(self.head) + 1
        for k, value in enumerate(self.values):
            if k:
                seps.append(at)
                parts.append(self.seps[k - 1])
                at += len(self.seps[k - 1])
            starts.append(at)
            parts.append(value)
            at += len(value)
        seps.append(at)
        data = "".join(parts + [self.end, self.tail]).encode("latin-1")
        return data, starts, seps


# Each fault: its name, what it does to the test at field k (a fault between
# fields puts it after field min(k, N - 1)), the byte it is at (fault_at),
# the message after the place, and how the checker judges it (1 wrong
# answer, 2 presentation error), strictly and as tokens: the verdict with
# the same message, None for no fault (a checker reads tabs and carriage
# returns as blanks), or the byte, the message and the verdict it meets
# instead.
def value(text):
    return lambda t, k: t.values.__setitem__(k - 1, text)


def separator(text):
    return lambda t, k: t.seps.__setitem__(between(k) - 1, text)


def between(k):
    """The field a fault between fields follows."""
    return min(k, N - 1)


FAULTS = [
    ("out of its bounds", value("0"), "value", "a = 0 violates [1, 1000000000]", 1, 1),
    ("past 64 bits", value("99999999999999999999"), "value",
     "a = 99999999999999999999 violates [1, 1000000000]", 1, 1),
    ("no number", value("1x"), "value", "a = 1x is not an integer", 2, 2),
    ("a leading zero", value("07"), "value", "a = 07 is not in canonical form", 2, 2),
    ("minus zero", value("-0"), "value", "a = -0 is not in canonical form", 2, 2),
    ("a NUL byte", value("5\0"), "value", "a = 5\\0 is not an integer", 2, 2),
    ("the validator's own check", value("777"), "value", "a = 777 is kept back", 1, 1),
    # before the last field's separator, so that k = N is the field before it
    ("a tab between fields", separator("\t"), "tab", "a = {a}\\t{b} is not an integer",
     None, None),
    ("two blanks", separator("  "), "second blank", "expected a, found a blank", 2, None),
    # read as tokens, a line that ends early is read on to the end of the
    # file, and one that goes on to the next field, where the end was due
    ("a line that ends early", lambda t, k: t.values.__delitem__(slice(between(k), None)),
     "early", "expected a single blank, found end of line", 2,
     ("end", "expected a, found end of file", 2)),
    ("a line that goes on", lambda t, k: setattr(t, "head", f"{between(k)} 12"), "after",
     "expected end of line, found a blank", 2, ("next", "expected end of file, found '{c}'", 2)),
    ("a blank at the line's end", lambda t, k: setattr(t, "end", " \n"), "last",
     "expected end of line, found a blank", 2, None),
    ("CRLF", lambda t, k: setattr(t, "end", "\r\n"), "last value",
     "a = {last}\\r is not an integer", ("last", "expected end of line, found a blank", 2),
     None),
    ("no line end at the end", lambda t, k: setattr(t, "end", ""), "end",
     "expected end of line, found end of file", 2, None),
    ("a line after the last", lambda t, k: setattr(t, "tail", "5\n"), "line 3",
     "expected end of file, found '5'", 2, 2),
]

# faults of line 1, whatever k: (name, head, message, checker's verdict)
HEAD_FAULTS = [
    ("n out of its bounds", "0 12", "line 1, field 1: n = 0 violates [1, 1000000]", 1),
    ("w too long", f"{N} 123456", "line 1, field 2: length of w = 6 violates [1, 5]", 1),
    ("w with a leading zero", f"{N} 012", "line 1, field 2: w = 012 has a leading zero", 1),
    ("no blank after n", f"{N}", "line 1, after field 1: expected a single blank, found end "
     "of line", 2),
    ("the validator's own check of the line", f"{N} 99999", "line 1: w = 99999 is kept back",
     1),
]


def fault_at(test, data, starts, seps, k, where):
    """The byte of a fault, from the test as built: the start of field k, of
    the token a tab joins, the second of two blanks, the place after the
    field a line ends or goes on after, the start of the field after it,
    after the last field, the start of the last field, the end of the input,
    the start of line 3."""
    last, j = len(test.values), between(k)
    return {"value": lambda: starts[k - 1], "tab": lambda: starts[j - 1],
            "second blank": lambda: seps[j - 1] + 1, "early": lambda: seps[j - 1],
            "after": lambda: seps[j - 1], "next": lambda: starts[j],
            "last": lambda: seps[last - 1], "last value": lambda: starts[last - 1],
            "end": lambda: len(data), "line 3": lambda: len(data) - len(test.tail)}[where]()


class Positions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="reader_test.")
        for name, text in (("format.h", FORMAT), ("validator.cpp", VALIDATOR),
                           ("check.cpp", CHECKER)):
            with open(os.path.join(cls.work, name), "w") as f:
                f.write(text)
        lib = single.LIB
        sources = {"validator": single.expand(os.path.join(cls.work, "validator.cpp"), [lib]),
                   "checker": single.checker(os.path.join(lib, "checker.cpp"),
                                             os.path.join(cls.work, "check.cpp"), [lib])}
        for name, text in sources.items():
            with open(os.path.join(cls.work, name + "_alone.cpp"), "w") as f:
                f.write(text)
            subprocess.run(CXX + [name + "_alone.cpp", "-o", name], cwd=cls.work, check=True,
                           capture_output=True, timeout=300)
        for mode in "01":
            with open(os.path.join(cls.work, "mode" + mode), "w") as f:
                f.write(mode + "\n")
        rng = random.Random(35)
        # no 777, which the format keeps back
        cls.values = [rng.choice([1, 1000000000, rng.randint(1, 1000000000)])
                      for _ in range(N)]
        cls.values = [v + 1 if v == 777 else v for v in cls.values]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def judge(self, data):
        """The validator's status and message; the checker's, strictly and as
        tokens."""
        path = os.path.join(self.work, "output")
        with open(path, "wb") as f:
            f.write(data)
        with open(path, "rb") as f:
            validator = subprocess.run([os.path.join(self.work, "validator")], stdin=f,
                                       capture_output=True, timeout=60)
        checkers = [subprocess.run([os.path.join(self.work, "checker"),
                                    os.path.join(self.work, "mode" + mode), path, path],
                                   capture_output=True, timeout=60) for mode in "01"]
        return [(validator.returncode, validator.stderr.decode("latin-1"))] + \
            [(c.returncode, c.stdout.decode("latin-1")) for c in checkers]

    def test_a_valid_test_is_read_whole(self):
        data = Test(self.values).bytes_and_starts()[0]
        self.assertGreater(len(data), 2 << 20)
        self.assertEqual(self.judge(data), [(0, ""), (0, "ok\n"), (0, "ok\n")])

    def test_each_fault_names_its_line_and_field(self):
        for name, change, where, message, strict, tokens in FAULTS:
            for k in FIELDS:
                with self.subTest(fault=name, field=k):
                    test = Test(self.values)
                    j = between(k)
                    a, b = test.values[j - 1:j + 1]
                    change(test, k)
                    data, starts, seps = test.bytes_and_starts()
                    values = {"a": a, "b": b, "last": test.values[-1],
                              "c": test.values[j][0] if j < len(test.values) else ""}

                    def said(where, message, blanks):
                        at = fault_at(test, data, starts, seps, k, where)
                        return f"{place(data, at, blanks)}: {message.format(**values)}\n"

                    expected = [(1, said(where, message, b" \n"))]
                    for reading in (strict, tokens):
                        if reading is None:
                            expected.append((0, "ok\n"))
                            continue
                        met = reading if isinstance(reading, tuple) else (where, message, reading)
                        expected.append((met[2], "output " + said(*met[:2], b" \n\t\r")))
                    self.assertEqual(self.judge(data), expected)

    def test_each_fault_of_the_first_line(self):
        for name, head, message, strict in HEAD_FAULTS:
            with self.subTest(fault=name):
                test = Test(self.values)
                test.head = head
                got = self.judge(test.bytes_and_starts()[0])
                self.assertEqual(got[:2], [(1, message + "\n"), (strict, f"output {message}\n")])


if __name__ == "__main__":
    unittest.main()
