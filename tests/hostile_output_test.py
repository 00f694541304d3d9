"""Hostile outputs through every checker the exports ship: the testlib front
end (Polygon's files/check.cpp), CMS's comparator and Kattis's output
validator, each as one file behind the token comparison and behind a
problem's own checker (the one make new-problem writes). Each output is
256 MiB streamed from a pipe: NUL bytes, blanks before the right answer,
one endless line of tokens, one endless token, random bytes. Every checker
gives the verdict testlib would and holds less than 32 MiB at its peak,
measured as the kernel counts a finished process's largest resident set."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from sources import single  # noqa: E402

LIB = single.LIB
CXX = ["g++", "-std=c++17", "-O2"]
SIZE = 256 << 20
PEAK_MIB = 32
FRONT_ENDS = {"testlib": os.path.join(LIB, "checker.cpp"),
              "cms": os.path.join(ROOT, "tools", "exports", "cms", "checker_cms.cpp"),
              "kattis": os.path.join(ROOT, "tools", "exports", "kattis", "checker_kattis.cpp")}
# A block of 1 MiB repeated to SIZE, then the last bytes; the verdict a
# checker of "3 4" -> 7 gives (0 accepted, 1 wrong, 2 presentation error).
OUTPUTS = {
    "NUL bytes": ("b'\\0' * (1 << 20)", b"7\n", 2),
    "blanks, then the answer": ("b' \\n' * (1 << 19)", b"7\n", 0),
    "one endless line of tokens": ("b'7 ' * (1 << 19)", b"7", {"own": 2, "token": 1}),
    "one endless token": ("b'7' * (1 << 20)", b"\n", 2),
    "random bytes": ("random.Random(1).randbytes(1 << 20)", b"",
                     {"own": 2, "token": 1}),
}


def writer(block, tail):
    return (f"import random, sys\nb = {block}\n"
            f"try:\n    for _ in range({SIZE >> 20}):\n        sys.stdout.buffer.write(b)\n"
            f"    sys.stdout.buffer.write({tail!r})\nexcept BrokenPipeError:\n    pass\n")


class HostileOutputs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="hostile_output.")
        own = os.path.join(cls.work, "own.cpp")
        with open(os.path.join(ROOT, "tools", "templates", "package", "checker.cpp")) as f:
            text = f.read()
        with open(own, "w") as f:
            f.write(text)
        comparisons = {"token": os.path.join(LIB, "compare.cpp"), "own": own}
        cls.binaries = {}
        for comparison, source in comparisons.items():
            for front, front_source in FRONT_ENDS.items():
                name = f"{comparison}_{front}"
                path = os.path.join(cls.work, name + ".cpp")
                with open(path, "w") as f:
                    f.write(single.checker(front_source, source, [LIB]))
                binary = os.path.join(cls.work, name)
                subprocess.run(CXX + [path, "-o", binary], check=True, timeout=300)
                cls.binaries[comparison, front] = binary
        for name, data in (("in", b"3 4\n"), ("ans", b"7\n")):
            with open(os.path.join(cls.work, name), "wb") as f:
                f.write(data)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def judge(self, binary, front, block, tail):
        """(exit status, standard output, peak MiB) of one checker on one
        output streamed through a pipe."""
        inp, ans = os.path.join(self.work, "in"), os.path.join(self.work, "ans")
        feedback = tempfile.mkdtemp(dir=self.work)
        command = {"testlib": [binary, inp, "/dev/stdin", ans],
                   "cms": [binary, inp, ans, "/dev/stdin"],
                   "kattis": [binary, inp, ans, feedback]}[front]
        source = subprocess.Popen([sys.executable, "-c", writer(block, tail)],
                                  stdout=subprocess.PIPE)
        checker = subprocess.Popen(command, stdin=source.stdout, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        source.stdout.close()
        out = checker.stdout.read()
        checker.stdout.close()
        _, status, usage = os.wait4(checker.pid, 0)
        checker.returncode = os.waitstatus_to_exitcode(status)
        source.wait(timeout=300)
        return checker.returncode, out, usage.ru_maxrss / 1024

    def test_every_checker_on_every_hostile_output(self):
        for label, (block, tail, verdicts) in OUTPUTS.items():
            for (comparison, front), binary in sorted(self.binaries.items()):
                verdict = verdicts[comparison] if isinstance(verdicts, dict) else verdicts
                with self.subTest(output=label, checker=comparison, front_end=front):
                    status, out, peak = self.judge(binary, front, block, tail)
                    want = {"testlib": (verdict, None),
                            "cms": (0, b"1.0\n" if verdict == 0 else b"0.0\n"),
                            "kattis": (42 if verdict == 0 else 43, None)}[front]
                    self.assertEqual((status, out if want[1] is not None else None), want)
                    self.assertLess(peak, PEAK_MIB, f"{peak:.1f} MiB at the peak")


if __name__ == "__main__":
    unittest.main()
