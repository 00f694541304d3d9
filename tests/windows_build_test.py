"""The programs Polygon builds and runs on Windows: the generator, the
validator and the checker of every problem and of one made from the
templates, and every exported C++ program, each one file as the Polygon
export writes it, cross-compiled with MinGW-w64 as Polygon's Windows g++
builds them (-std=c++17 -O2 -static). Where wine is installed, each runs
on a table of inputs (LF, CRLF, no final newline, a NUL, a huge token,
nothing) under wine and as its Linux build, and the two agree byte for
byte: exit status, standard output and error, the files written. A
program's output is compared as tokens, since a program's own text-mode
output has CRLF line ends on Windows, which the checkers read as blanks."""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from exports.polygon import export_polygon  # noqa: E402
from exports.shared import program_source, programs_of  # noqa: E402
from model import package  # noqa: E402
from templates import new_problem  # noqa: E402

MINGW = "x86_64-w64-mingw32-g++-posix"
WINE = shutil.which("wine64") or next(
    (p for p in ("/usr/lib/wine/wine64",) if os.access(p, os.X_OK)), None)
WINESERVER = os.path.join(os.path.dirname(WINE), "wineserver") if WINE else None
JOBS = int(os.environ.get("JOBS") or "3")
COMPILERS = {"linux": ["g++", "-std=c++17", "-O2"],
             "windows": [MINGW, "-std=c++17", "-O2", "-static"]}


def variants(data):
    """The table of inputs made from one valid file: (label, bytes)."""
    first = data.split()[0] if data.split() else b"1"
    return [("LF", data),
            ("CRLF", data.replace(b"\n", b"\r\n")),
            ("no final newline", data.rstrip(b"\n")),
            ("NUL", data[:1] + b"\0" + data[1:]),
            ("huge token", first * (1 << 20) + data[len(first):]),
            ("binary", bytes(range(256)) * 16),
            ("nothing", b"")]


class WindowsBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not shutil.which(MINGW):
            raise unittest.SkipTest(f"{MINGW} is missing: make setup installs it")
        cls.work = tempfile.mkdtemp(prefix="windows_build.")
        # a problem from the templates, in a tree of its own
        tree = os.path.join(cls.work, "tree")
        new_problem.create(tree, "fresh")
        shutil.copytree(os.path.join(ROOT, "common"), os.path.join(tree, "common"))
        cls.problems = [package.load(os.path.join(ROOT, "package"), name,
                                     os.path.join(cls.work, "build"))
                        for name in package.problems()]
        cls.problems.append(package.load(os.path.join(tree, "package"), "fresh",
                                         os.path.join(cls.work, "build")))
        sources = {}  # (problem, file) -> text
        for p in cls.problems:
            for name, text in export_polygon.tool_sources(p).items():
                sources[p.name, name[:-4]] = text
            for prog in programs_of(p):
                if prog.language == "cpp":
                    sources[p.name, prog.name] = program_source(p, prog.name)
        cls.binaries = {}
        jobs = []
        for (problem, name), text in sources.items():
            folder = os.path.join(cls.work, "src", problem)
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, name + ".cpp"), "w") as f:
                f.write(text)
            for system in COMPILERS:
                jobs.append((problem, name, system, folder))
        with concurrent.futures.ThreadPoolExecutor(JOBS) as pool:
            for key, failure in pool.map(lambda job: cls.compile(*job), jobs):
                cls.binaries[key] = failure

        cls.env = dict(os.environ, WINEPREFIX=os.path.join(cls.work, "wine"),
                       WINEDEBUG="-all", HOME=cls.work)
        if WINE:
            # wine's server of the test's own prefix stays up between runs
            # (it would start again for each one) until the test ends
            os.makedirs(cls.env["WINEPREFIX"])
            subprocess.run([WINESERVER, "-p"], env=cls.env, check=True, timeout=60)
            # the first run makes wine's prefix, with messages of its own,
            # and starts wine's services, which would hold a pipe open
            subprocess.run([WINE, cls.binaries["pairs", "val", "windows"][0], "--group", "x"],
                           env=cls.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=300)

    @classmethod
    def compile(cls, problem, name, system, folder):
        binary = os.path.join(cls.work, "bin", system, problem, name +
                              (".exe" if system == "windows" else ""))
        os.makedirs(os.path.dirname(binary), exist_ok=True)
        done = subprocess.run(COMPILERS[system] + [name + ".cpp", "-o", binary], cwd=folder,
                              capture_output=True, text=True, timeout=600)
        return (problem, name, system), (binary, done.stderr if done.returncode else None)

    @classmethod
    def tearDownClass(cls):
        if WINE and hasattr(cls, "env"):
            subprocess.run([WINESERVER, "-k"], env=cls.env, timeout=60)
        if hasattr(cls, "work"):
            shutil.rmtree(cls.work, ignore_errors=True)

    def test_every_file_compiles(self):
        for (problem, name, system), (_, failure) in sorted(self.binaries.items()):
            with self.subTest(problem=problem, program=name, system=system):
                self.assertIsNone(failure)

    def run_both(self, problem, name, args, files, cwd_name):
        """Runs the Linux and the Windows build in folders holding files;
        returns (status, stdout, stderr, files after) of each."""
        results = []
        for system in COMPILERS:
            binary, failure = self.binaries[problem, name, system]
            self.assertIsNone(failure)
            folder = os.path.join(self.work, "run", system, problem, cwd_name)
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            for path, data in files.items():
                if data is None:
                    os.makedirs(os.path.join(folder, path))
                    continue
                with open(os.path.join(folder, path), "wb") as f:
                    f.write(data)
            command = ([WINE, binary] if system == "windows" else [binary]) + args
            stdin = files.get("stdin")
            done = subprocess.run(command, cwd=folder, env=self.env, capture_output=True,
                                  timeout=120, input=stdin)
            after = {}
            for entry in sorted(os.listdir(folder)):
                path = os.path.join(folder, entry)
                if entry not in files and os.path.isfile(path):
                    with open(path, "rb") as f:
                        after[entry] = f.read()
            results.append((done.returncode, done.stdout, done.stderr, after))
        return results

    def example(self, p):
        test = next(t for t in p.tests if t.example and t.source.startswith("sample "))
        with open(os.path.join(p.root, "samples", test.source.split()[1] + ".in"), "rb") as f:
            return f.read()

    def answer(self, p, data):
        """The main solution's answer to data, from its Linux build."""
        binary, failure = self.binaries[p.name, p.main, "linux"]
        self.assertIsNone(failure)
        folder = tempfile.mkdtemp(dir=self.work)
        with open(os.path.join(folder, p.name + ".in"), "wb") as f:
            f.write(data)
        subprocess.run([binary], cwd=folder, check=True, timeout=60)
        with open(os.path.join(folder, p.name + ".out"), "rb") as f:
            return f.read()

    def require_wine(self):
        if not WINE:
            self.skipTest("wine64 is missing: make setup installs it")

    def test_validators_judge_the_table_as_on_linux(self):
        self.require_wine()
        for p in self.problems:
            for label, data in variants(self.example(p)):
                with self.subTest(problem=p.name, input=label):
                    linux, windows = self.run_both(
                        p.name, "val", ["--testOverviewLogFileName", "log"],
                        {"stdin": data}, "val")
                    self.assertEqual(windows, linux)
                    if label == "CRLF":
                        self.assertNotEqual(linux[0], 0)

    def test_checkers_judge_the_table_as_on_linux(self):
        self.require_wine()
        for p in self.problems:
            data = self.example(p)
            answer = self.answer(p, data)
            table = variants(answer) + [("a folder", None), ("no output", "missing")]
            for label, output in table:
                with self.subTest(problem=p.name, output=label):
                    files = {"in": data, "ans": answer}
                    if output != "missing":
                        files["out"] = output
                    linux, windows = self.run_both(
                        p.name, "check", ["in", "out", "ans", "report", "-appes"], files,
                        "check")
                    self.assertEqual(windows, linux)

    def test_generators_write_the_same_tests(self):
        self.require_wine()
        for p in self.problems:
            sources = [t.source.split()[1:] for t in p.tests
                       if t.source.startswith("generator ")][:3]
            for args in sources:
                with self.subTest(problem=p.name, args=args):
                    linux, windows = self.run_both(p.name, "generator", args, {}, "gen")
                    self.assertEqual(windows, linux)
                    self.assertNotIn(b"\r", windows[1])

    def test_programs_answer_the_examples_as_on_linux(self):
        self.require_wine()
        for p in self.problems:
            data = self.example(p)
            for prog in programs_of(p):
                if prog.language != "cpp":
                    continue
                with self.subTest(problem=p.name, program=prog.name):
                    linux, windows = self.run_both(p.name, prog.name, [],
                                                   {p.name + ".in": data}, "prog")
                    # a failure (an abort is signal 6 on Linux, status 3 on
                    # Windows) is one on both
                    self.assertEqual(windows[0] == 0, linux[0] == 0,
                                     f"exit status {windows[0]} under wine, {linux[0]} on "
                                     f"Linux; wine's standard error: {windows[2][-2000:]!r}")
                    self.assertEqual({k: v.split() for k, v in windows[3].items()},
                                     {k: v.split() for k, v in linux[3].items()})


if __name__ == "__main__":
    unittest.main()
