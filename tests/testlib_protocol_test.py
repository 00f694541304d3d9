"""testlib's protocol as the checker and the validators speak it, the way
Polygon calls them: the checker's arguments, exit statuses and report file
(plain or testlib's XML with -appes), the same checker as one file built
alone with and without -DCMS (CMS's Polygon loader builds it so), and a
validator's options and logs: testlib's overview log (--testOverviewLogFileName,
as testlib 0.9.21 writes it, for an invalid test too), its markup and test
case options, and the project's bounds log (--boundsLogFileName), both logs
checked against a brute force on random tests of a made-up format."""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from sources import single  # noqa: E402

LIB = single.LIB

CXX = ["g++", "-std=c++17", "-O2", "-Wall", "-Wextra", "-Werror"]
XML_HEAD = '<?xml version="1.0" encoding="windows-1251"?>'


def compile_alone(text, name, work, *flags):
    """Compiles one source text alone in an empty folder; returns the binary."""
    folder = tempfile.mkdtemp(dir=work)
    with open(os.path.join(folder, name + ".cpp"), "w") as f:
        f.write(text)
    binary = os.path.join(work, name + "".join(flags).replace("-", "_"))
    subprocess.run(CXX + list(flags) + [name + ".cpp", "-o", binary], cwd=folder, check=True,
                   capture_output=True, timeout=300)
    return binary


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Checker(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="testlib_checker.")
        # the front end with the token comparison behind it, as one file
        text = single.checker(os.path.join(LIB, "checker.cpp"), os.path.join(LIB, "compare.cpp"),
                              [LIB])
        cls.built = os.path.join(BUILD, "tools", "checker")
        cls.alone = compile_alone(text, "check", cls.work)
        cls.cms = compile_alone(text, "check", cls.work, "-DCMS")
        for name, data in (("in", b"2\n"), ("ans", b"1 2\n"), ("same", b"1\n2"),
                           ("diff", b"1 <&>\n"), ("long", b"1" * ((32 << 20) + 1)),
                           ("longest", b"1" * (32 << 20))):
            write(os.path.join(cls.work, name), data)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def run_checker(self, binary, *args):
        return subprocess.run([binary] + [os.path.join(self.work, a) if a in
                                          ("in", "ans", "same", "diff", "none", "report", ".",
                                           "long", "longest")
                                          else a for a in args],
                              capture_output=True, timeout=60)

    def test_arguments_statuses_and_report(self):
        ok, wrong = "ok, 2 tokens", "token 2: expected 2, found <&>"
        fail = f"cannot read the answer {self.work}/none: no such file"
        usage = "usage: checker INPUT OUTPUT ANSWER [REPORT [-appes]]\n"
        # arguments, exit status, standard output, report file (None: none
        # written), standard error
        cases = [
            (["in", "same", "ans"], 0, ok, None, ""),
            (["in", "diff", "ans"], 1, wrong, None, ""),
            # testlib's presentation errors: no output, a folder, a token
            # longer than its 32 MiB
            (["in", "none", "ans"], 2, "no output file", None, ""),
            (["in", ".", "ans"], 2, "cannot read the output: a folder", None, ""),
            (["in", "long", "ans"], 2, "token 1: " + "1" * 20 + "..." + "1" * 10 +
             f" ({(32 << 20) + 1} characters) is longer than {32 << 20} characters", None, ""),
            (["in", "longest", "ans"], 1, "token 1: expected 1, found " + "1" * 20 + "..." +
             "1" * 10 + f" ({32 << 20} characters)", None, ""),
            (["in", "same", "none"], 3, fail, None, ""),
            (["in", "same", "ans", "report"], 0, ok, ok, ""),
            (["in", "diff", "ans", "report"], 1, wrong, wrong, ""),
            (["in", "same", "ans", "report", "-appes"], 0, ok,
             XML_HEAD + f'<result outcome = "accepted">{ok}</result>\n', ""),
            (["in", "diff", "ans", "report", "-APPES"], 1, wrong,
             XML_HEAD + '<result outcome = "wrong-answer">'
             'token 2: expected 2, found &lt;&amp;&gt;</result>\n', ""),
            (["in", "same", "none", "report", "-appes"], 3, fail,
             XML_HEAD + f'<result outcome = "fail">{fail}</result>\n', ""),
            # wrong command lines: the checker fails and writes no report
            (["in", "same"], 3, None, None, usage),
            (["in", "same", "ans", "report", "-xml"], 3, None, None, usage),
            (["in", "same", "ans", "report", "-appes", "extra"], 3, None, None, usage),
            (["in", "same", "ans", "."], 3, None, None,
             f"checker: cannot write the report {self.work}/.\n"),
        ]
        for binary in (self.built, self.alone):
            for args, status, stdout, report, stderr in cases:
                with self.subTest(binary=binary, args=args):
                    path = os.path.join(self.work, "report")
                    if os.path.exists(path):
                        os.unlink(path)
                    done = self.run_checker(binary, *args)
                    self.assertEqual((done.returncode, done.stdout.decode(), done.stderr.decode()),
                                     (status, stdout + "\n" if stdout else "", stderr))
                    self.assertEqual(read(path).decode() if os.path.exists(path) else None,
                                     report)
                    if report and report.startswith("<?xml"):
                        result = ET.parse(path).getroot()
                        self.assertEqual((result.tag, result.text), ("result", stdout))

    def test_built_with_cms_it_is_a_cms_comparator(self):
        # CMS's order: input, correct output, contestant's output
        cases = [
            (["in", "ans", "same"], 0, b"1.0\n", b"translate:success\n"),
            (["in", "ans", "diff"], 0, b"0.0\n", b"translate:wrong\n"),
            (["in", "ans", "none"], 0, b"0.0\n", b"translate:wrong\n"),
            (["in", "none", "same"], 1, b"",
             f"cannot read the answer {self.work}/none: no such file\n".encode()),
            (["in", "ans", "same", "report", "-appes"], 1, b"",
             b"usage: check INPUT CORRECT_OUTPUT CONTESTANT_OUTPUT\n"),
        ]
        for args, status, stdout, stderr in cases:
            with self.subTest(args=args):
                done = self.run_checker(self.cms, *args)
                self.assertEqual((done.returncode, done.stdout, done.stderr),
                                 (status, stdout, stderr))


# A made-up format read through reader.h: n, then n lines "a b w" with
# a in [-M, M], b in [a, M], w a digit string of 1 to 30 characters; M is
# 100 in group small and 10^6 otherwise.
MADE_UP = r'''#include "reader.h"

int main(int argc, char **argv) {
    std::string group = reader_group(argc, argv, {"small", "full"});
    long long most = group == "small" ? 100 : 1000000;
    reader_open();
    int n = (int)read_int("n", 1, 50);
    read_eoln();
    for (int i = 0; i < n; i++) {
        long long a = read_int("a", -most, most);
        read_blank();
        read_int("b", a, most);
        read_blank();
        read_digits("w", 1, 30, false);
        read_eoln();
    }
    read_eof();
    return VALID_EXIT;
}
'''


def made_up_test(rng, most):
    rows = []
    for _ in range(rng.randint(1, 6)):
        a = rng.choice([-most, most, rng.randint(-most, most)])
        b = rng.choice([a, most, rng.randint(a, most)])
        w = "".join(rng.choice("0123456789") for _ in range(rng.choice([1, 30, rng.randint(1, 30)])))
        rows.append((a, b, w))
    return rows


def text_of(rows):
    return f"{len(rows)}\n" + "".join(f"{a} {b} {w}\n" for a, b, w in rows)


def testlib_overview_of(rows, most):
    """testlib's overview log of a valid test, worked out here: each read's
    hits of its own bounds, the fields in the order of their names."""
    hits = {"n": [(len(rows), 1, 50)],
            "a": [(a, -most, most) for a, _, _ in rows],
            "b": [(b, a, most) for a, b, _ in rows],
            "length of w": [(len(w), 1, 30) for _, _, w in rows]}
    return "".join(f'"{name}":' + (" min-value-hit" if any(v == lo for v, lo, _ in reads) else "")
                   + (" max-value-hit" if any(v == hi for v, _, hi in reads) else "") + "\n"
                   for name, reads in sorted(hits.items()))


def bounds_of(rows, most):
    """The bounds log the validator must write, worked out here."""
    fields = [("n", [len(rows)], 1, 50),
              ("a", [a for a, _, _ in rows], -most, most),
              ("b", [b for _, b, _ in rows], min(a for a, _, _ in rows), most),
              ("length of w", [len(w) for _, _, w in rows], 1, 30)]
    lines = []
    for name, values, lo, hi in fields:
        line = f'"{name}": min={min(values)} max={max(values)} range=[{lo}, {hi}]'
        line += " min-value-hit" if min(values) == lo else ""
        line += " max-value-hit" if max(values) == hi else ""
        lines.append(line + "\n")
    return "".join(lines)


class Validator(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="testlib_validator.")
        source = os.path.join(cls.work, "validator.cpp")
        with open(source, "w") as f:
            f.write(MADE_UP)
        text = single.expand(source, [LIB])
        cls.validator = compile_alone(text, "validator", cls.work)
        # as the Polygon export writes it: testlib's status 3 for an invalid
        # test and a wrong command line
        cls.testlib = compile_alone("#define INVALID_EXIT 3\n#define USAGE_EXIT 3\n" + text,
                                    "val", cls.work)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def validate(self, binary, text, *args):
        return subprocess.run([binary] + list(args), input=text.encode(), capture_output=True,
                              cwd=self.work, timeout=60)

    def test_logs_against_a_brute_force(self):
        rng = random.Random(24)
        log, bounds = os.path.join(self.work, "overview.log"), os.path.join(self.work, "bounds")
        for k in range(200):
            group = rng.choice(["small", "full"])
            most = 100 if group == "small" else 1000000
            rows = made_up_test(rng, most)
            with self.subTest(k=k, rows=rows):
                done = self.validate(self.validator, text_of(rows), "--testset", "tests",
                                     "--group", group, "--testOverviewLogFileName", log,
                                     "--boundsLogFileName", bounds)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
                self.assertEqual(read(log).decode(), testlib_overview_of(rows, most))
                self.assertEqual(read(bounds).decode(), bounds_of(rows, most))
                os.unlink(log)
                os.unlink(bounds)

    def test_an_invalid_test_writes_testlib_overview_alone(self):
        log, bounds = os.path.join(self.work, "invalid.log"), os.path.join(self.work, "bounds")
        # the fields read before the violation; the violating read is not one
        cases = [("2\n1 1 7\n5 4 7\n", "line 3, field 2: b = 4 violates [5, 100]",
                  '"a":\n"b": min-value-hit\n"length of w": min-value-hit\n"n":\n'),
                 ("1\n1 1 7\n\n", "line 3, field 1: expected end of file, found end of line",
                  '"a":\n"b": min-value-hit\n"length of w": min-value-hit\n"n": min-value-hit\n'),
                 ("0\n", "line 1, field 1: n = 0 violates [1, 50]", "")]
        for binary, status in ((self.validator, 1), (self.testlib, 3)):
            for text, message, overview in cases:
                with self.subTest(binary=binary, text=text):
                    done = self.validate(binary, text, "--group", "small",
                                         "--testOverviewLogFileName", log,
                                         "--boundsLogFileName", bounds)
                    self.assertEqual((done.returncode, done.stderr.decode()),
                                     (status, message + "\n"))
                    self.assertEqual(read(log).decode(), overview)
                    self.assertFalse(os.path.exists(bounds))
                    os.unlink(log)
            with self.subTest(binary=binary, text="valid"):
                self.assertEqual(self.validate(binary, "1\n1 1 7\n").returncode, 0)

    def test_command_lines(self):
        usage = ("usage: validator [--group NAME] [--testset NAME] "
                 "[--testOverviewLogFileName FILE] [--testMarkupFileName FILE] "
                 "[--testCase N] [--testCaseFileName FILE] [--boundsLogFileName FILE] "
                 "< test\n")
        test = "1\n-100 100 0\n"
        bounds = ('"n": min=1 max=1 range=[1, 50] min-value-hit\n'
                  '"a": min=-100 max=-100 range=[-100, 100] min-value-hit\n'
                  '"b": min=100 max=100 range=[-100, 100] max-value-hit\n'
                  '"length of w": min=1 max=1 range=[1, 30] min-value-hit\n')
        overview = ('"a": min-value-hit\n"b": max-value-hit\n"length of w": min-value-hit\n'
                    '"n": min-value-hit\n')
        # testlib's markup of a test without test cases
        markup = "MU\xf3\x01" + test
        # arguments, exit status (of the project's form, of testlib's form),
        # standard output, standard error
        cases = [
            (["--group", "small", "--testOverviewLogFileName", "stdout"], 0, overview, ""),
            (["--testOverviewLogFileName", "stderr", "--group", "small"], 0, "", overview),
            (["--boundsLogFileName", "stdout", "--group", "small"], 0, bounds, ""),
            (["--testMarkupFileName", "stdout"], 0, markup, ""),
            (["--testCase", "1", "--testCaseFileName", "stdout"], 0, "", ""),
            (["--testCase", "1073741822"], 0, "", ""),
            (["--testset", "pretests", "--group", "full"], 0, "", ""),
            (["--testOverviewLogFileName", "x", "--testOverviewLogFileName", "y"], 2, "",
             "validator: --testOverviewLogFileName given twice\n" + usage),
            (["--testOverviewLogFileName"], 2, "",
             "validator: --testOverviewLogFileName needs a value\n" + usage),
            (["--testOverviewLogFileName", ""], 2, "",
             "validator: --testOverviewLogFileName needs a file name\n" + usage),
            (["--testMarkupFileName", ""], 2, "",
             "validator: --testMarkupFileName needs a file name\n" + usage),
            (["--testset", ""], 2, "", "validator: --testset needs a name\n" + usage),
            (["--testCase", "0"], 2, "", "validator: --testCase 0 is not in [1, 1073741822]\n"
             + usage),
            (["--testCase", "1073741823"], 2, "",
             "validator: --testCase 1073741823 is not in [1, 1073741822]\n" + usage),
            (["--testCase", "+1"], 2, "", "validator: --testCase +1 is not in [1, 1073741822]\n"
             + usage),
            (["--group", "medium", "--testOverviewLogFileName", "stdout"], 2, "",
             "validator: unknown group medium\n" + usage),
            (["--testOverviewLogFileName", "/nonexistent/log"], 2, "",
             "validator: cannot write /nonexistent/log\n"),
            (["--testOverviewLogFileName", "."], 2, "", "validator: cannot write .\n"),
            (["--testMarkup", "x"], 2, "", "validator: unknown argument --testMarkup\n" + usage),
        ]
        for binary, usage_status in ((self.validator, 2), (self.testlib, 3)):
            for args, status, stdout, stderr in cases:
                with self.subTest(binary=binary, args=args):
                    done = self.validate(binary, test, *args)
                    self.assertEqual((done.returncode, done.stdout.decode("latin-1"),
                                      done.stderr.decode()),
                                     (status and usage_status, stdout, stderr))
                for name in ("x", "y"):
                    if os.path.exists(os.path.join(self.work, name)):
                        os.unlink(os.path.join(self.work, name))

if __name__ == "__main__":
    unittest.main(verbosity=2)
