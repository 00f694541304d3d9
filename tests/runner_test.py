"""The runner's cache, progress line, per-test table, limit advice and HTML
report, on a small copy of the pairs package run by the real runner with the
real programs in a fresh temporary build folder; the report is opened in
headless Chromium."""
import json
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import matrix_test  # noqa: E402
import prepared  # noqa: E402
from statements import browser  # noqa: E402
from sandbox import judge  # noqa: E402
from model import package  # noqa: E402
from matrix import report_html  # noqa: E402
from matrix import runcache  # noqa: E402
from matrix import runner  # noqa: E402

PROGRAMS = ["pairs_formula", "pairs_alt", "pairs_unhalved"]
SAMPLES = {"a": "5 7\n", "b": "5 6\n", "c": "1000 1000\n", "d": "3000000000 12\n"}
PLAN = """small,medium,int32  example  sample a
small,medium,int32  sample b
small,medium,int32  sample c
full  sample d
"""


class Sandbox:
    """A package folder holding pairs with a short plan, and a build folder
    whose programs, checker and package tools are the real ones."""

    def __init__(self, work):
        self.work = work
        self.package = os.path.join(work, "package")
        self.build = os.path.join(work, "build")
        pairs = os.path.join(self.package, "pairs")
        shutil.copytree(os.path.join(ROOT, "package", "pairs"), pairs,
                        ignore=shutil.ignore_patterns("samples", "tests.txt"))
        os.mkdir(os.path.join(pairs, "samples"))
        for name, text in SAMPLES.items():
            self.write(os.path.join(pairs, "samples", name + ".in"), text)
        self.write(os.path.join(pairs, "tests.txt"), PLAN)
        os.makedirs(os.path.join(self.build, "bin"))
        for prog in PROGRAMS:
            os.symlink(os.path.join(BUILD, "bin", prog), os.path.join(self.build, "bin", prog))
        os.makedirs(os.path.join(self.build, "tools"))
        shutil.copy(os.path.join(BUILD, "tools", "checker"), os.path.join(self.build, "tools"))
        os.makedirs(os.path.join(self.build, "package", "pairs"))
        for tool in ("generator", "validator"):
            os.symlink(os.path.join(BUILD, "package", "pairs", tool),
                       os.path.join(self.build, "package", "pairs", tool))

    @staticmethod
    def write(path, text, mode="w"):
        with open(path, mode) as f:
            f.write(text)

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def run(self, *extra):
        """(standard output, the runs made now as {(program, test)})"""
        stats = self.path("stats.json")
        done = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "runner.py"),
                               "--build", self.build, "--package", self.package,
                               "--problem", "pairs", "--jobs", str(prepared.jobs()), "--stats", stats,
                               "--markdown", self.path("verdicts.md"), *extra],
                              capture_output=True, timeout=600)
        self.out = done.stdout.decode()
        self.status = done.returncode
        self.assert_no_error(done)
        with open(stats) as f:
            executed = json.load(f)["executed"]["pairs"]
        return self.out, {(prog, n) for prog, n in executed}

    def assert_no_error(self, done):
        # A contradicted expectation exits 1; a broken package or tool
        # would show in standard error.
        assert done.returncode in (0, 1) and not done.stderr, done.stderr.decode()
        out = done.stdout.decode()
        assert not re.search(r"^error: (?!the main solution)", out, re.M), out


def matrix_only(out):
    return "\n".join(line for line in out.splitlines()
                     if " from the cache, " not in line and not re.match(r"\S+: made \d+ test", line))


ALL = {(prog, n) for prog in PROGRAMS for n in range(1, 5)}


class Cache(unittest.TestCase):
    def test_a_result_is_reused_until_something_that_decides_it_changes(self):
        with tempfile.TemporaryDirectory() as work:
            s = Sandbox(work)
            first, executed = s.run()
            self.assertEqual(executed, ALL)
            # The legend once, under the matrix.
            self.assertEqual(first.count(runner.legend()), 1)
            self.assertLess(first.index("pairs_unhalved "), first.index(runner.legend()))
            self.assertIn("runs to 2 x the time limit", runner.legend())
            again, executed = s.run()
            self.assertEqual(executed, set())
            self.assertIn("12 runs: 12 from the cache, 0 made now", again)
            self.assertEqual(matrix_only(again), matrix_only(first))

            tests_dir = os.path.join(s.build, "package", "pairs", "tests")
            alt = os.path.join(s.build, "bin", "pairs_alt")

            def rebuild_program():   # same program, other bytes: a trailing byte
                os.unlink(alt)
                shutil.copy(os.path.join(BUILD, "bin", "pairs_alt"), alt)
                s.write(alt, b"\0", "ab")

            def change_input():      # the plan is made again; only test 3 differs
                s.write(os.path.join(s.package, "pairs", "samples", "c.in"), "999 1000\n")

            def change_answer():
                s.write(os.path.join(tests_dir, "02.ans"), "7\n")

            def change_checker():
                s.write(os.path.join(s.build, "tools", "checker"), b"\0", "ab")

            def set_time_limit(old, new):
                path = os.path.join(s.package, "pairs", "problem.txt")
                with open(path) as f:
                    text = f.read()
                s.write(path, text.replace(f"time {old}\n", f"time {new}\n"))

            # what changes, how, the runs made again, a line of the new output
            cases = [
                ("program", rebuild_program, {("pairs_alt", n) for n in range(1, 5)}, ""),
                ("input", change_input, {(prog, 3) for prog in PROGRAMS},
                 "03 | small,medium,int32 | sample c | 9 | 1000"),
                ("answer", change_answer, {(prog, 2) for prog in PROGRAMS},
                 "test 02 (sample b): WA token 1: expected 7, found 2"),
                ("checker", change_checker, ALL, ""),
                ("limits", lambda: set_time_limit("1", "1.2"), ALL, "limits 1.2 s CPU"),
                # the results under the earlier limit are still known
                ("limits back", lambda: set_time_limit("1.2", "1"), set(), "limits 1 s CPU"),
                ("nothing", lambda: None, set(), ""),
            ]
            for what, change, expected, shown in cases:
                with self.subTest(changed=what):
                    change()
                    out, executed = s.run()
                    self.assertEqual(executed, expected)
                    with open(s.path("verdicts.md")) as f:
                        self.assertIn(shown, out + f.read())
            _, executed = s.run("--fresh")
            self.assertEqual(executed, ALL)

    def test_the_last_few_results_of_a_run_are_kept(self):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "runs.json")
            limits = judge.Limits(cpu=1.0)
            # One run under six keys in turn (six limits, say), then under
            # each again: the last KEPT are known, the older ones are not.
            keys = [f"key{i}" for i in range(6)]
            for key in keys:
                cache = runcache.Cache(path)
                self.assertIsNone(cache.get(key, limits))
                cache.put(key, "pairs", "pairs/pairs_alt/01", judge.Run(cpu=0.01), 1.0)
                cache.save({"pairs"})
            known = [key for key in keys if runcache.Cache(path).get(key, limits) is not None]
            self.assertEqual(known, keys[-runcache.KEPT:])

    def test_key_covers_the_code_that_judges(self):
        covered = {os.path.relpath(path, os.path.join(ROOT, "tools"))
                   for path in runcache.CODE_SOURCES}
        self.assertLessEqual({"sandbox/judge.py", "model/timing.py", "matrix/runner.py",
                              "matrix/runcache.py"}, covered)
        with tempfile.TemporaryDirectory() as work:
            files = {}
            for name in ("bin", "in", "ans", "checker", "judge.py", "runner.py"):
                files[name] = os.path.join(work, name)
                Sandbox.write(files[name], name)
            saved = runcache.CODE_SOURCES
            runcache.CODE_SOURCES = [files["judge.py"], files["runner.py"]]
            try:
                def key(limits=judge.Limits()):
                    return runcache.run_key(runcache.Digests(), "made_up", files["bin"],
                                            files["in"], files["ans"], files["checker"], limits)
                before = key()
                self.assertEqual(key(), before)
                self.assertNotEqual(key(judge.Limits(memory_mb=128)), before)
                for name in ("judge.py", "runner.py", "checker", "ans", "in", "bin"):
                    with self.subTest(changed=name):
                        Sandbox.write(files[name], "changed " + name)
                        self.assertNotEqual(key(), before)
                        before = key()
            finally:
                runcache.CODE_SOURCES = saved

    def test_results_survive_a_save_and_only_the_problems_run_are_replaced(self):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "cache", "runs.json")
            limits = judge.Limits(cpu=1.0)
            cache = runcache.Cache(path)
            run = runcache.Result(verdict="WA", message="m", cpu=0.1, wall=0.2, rss_kb=5,
                                  output=b"\0out", at_double="OK")
            cache.put("k1", "one", "one/prog/01", run, 2.0)
            cache.put("k2", "two", "two/prog/01", runcache.Result(cpu=0.05), 1.0)
            cache.save({"one", "two"})
            again = runcache.Cache(path)
            self.assertEqual(again.get("k1", limits), run)
            self.assertEqual((again.runs["k1"]["cpu_limit"], again.runs["k1"]["problem"]),
                             (2.0, "one"))
            self.assertEqual((again.estimate("one/prog/01"), again.estimate("none")), (0.1, None))
            self.assertIsNone(runcache.Cache(path, fresh=True).get("k1", limits))
            before = os.stat(path).st_ino
            again.save({"one"})      # nothing new: the file stays as it is
            self.assertEqual(os.stat(path).st_ino, before)
            third = runcache.Cache(path)
            third.put("k3", "one", "one/prog/02", runcache.Result(cpu=0.3), 1.0)
            third.save({"one"})      # one's unused results go, two's stay
            self.assertEqual(set(runcache.Cache(path).runs), {"k2", "k3"})
            with open(path, "w") as f:
                f.write("{")
            self.assertEqual(runcache.Cache(path).runs, {})

    def test_key_covers_the_isolation_mode(self):
        with tempfile.TemporaryDirectory() as work:
            for name in ("bin", "in", "ans", "checker"):
                Sandbox.write(os.path.join(work, name), name)
            saved = getattr(judge, "sandbox", None)
            keys = []
            try:
                for mode in ("full", "degraded"):
                    judge.sandbox = lambda mode=mode: mode
                    keys.append(runcache.run_key(runcache.Digests(), "made_up",
                                                 *(os.path.join(work, n) for n in
                                                   ("bin", "in", "ans", "checker")),
                                                 judge.Limits()))
            finally:
                judge.sandbox = saved
            self.assertNotEqual(keys[0], keys[1])

    def test_results_near_the_limit_are_measured_again(self):
        limits = judge.Limits(cpu=1.0)
        # verdict, CPU seconds, wall seconds, CPU limit of the run, trusted
        cases = [
            ("OK", 0.05, 0.06, 1.0, True),
            ("OK", 0.66, 0.70, 1.0, True),
            ("OK", 0.67, 0.70, 1.0, False),
            ("OK", 0.95, 0.99, 1.0, False),
            ("TL", 1.00, 1.01, 1.0, False),   # a TL at the limit itself
            ("TL", 1.40, 1.50, 2.0, False),   # run to twice the limit, needed 1.4 s
            ("TL", 2.00, 2.01, 2.0, True),    # needed more than twice the limit
            ("TL", 0.30, 5.00, 2.0, False),   # stopped by the wall clock: busy machine
            ("TL", 1.80, 5.00, 2.0, True),    # so, but past 1.5 times the limit already
            ("RE", 0.00, 0.01, 1.0, True),
        ]
        for verdict, cpu, wall, cpu_limit, trusted in cases:
            with self.subTest(verdict=verdict, cpu=cpu, wall=wall):
                record = {"verdict": verdict, "cpu": cpu, "wall": wall, "cpu_limit": cpu_limit}
                self.assertEqual(runcache.trusted(record, limits), trusted)


class ExitStatus(unittest.TestCase):
    def test_a_contradiction_fails_the_run(self):
        with tempfile.TemporaryDirectory() as work:
            s = Sandbox(work)
            out, _ = s.run()
            self.assertEqual(s.status, 0, out)
            self.assertIn("every expectation holds", out)
            path = os.path.join(s.package, "pairs", "verdicts.txt")
            with open(path) as f:
                text = f.read()
            # test b (5 6) makes pairs_unhalved WA on group small
            line = re.search(r"^pairs_unhalved +small +OK,WA +WA .*$", text, re.M).group(0)
            s.write(path, text.replace(line, "pairs_unhalved small OK - said to pass"))
            out, executed = s.run()
            self.assertEqual(executed, set())
            self.assertEqual(s.status, 1, out)
            self.assertIn("group small permits OK", out)
            self.assertIn("the package does not hold", out)


class Output(unittest.TestCase):
    def test_progress_line_on_a_terminal_only(self):
        with tempfile.TemporaryDirectory() as work:
            s = Sandbox(work)
            out, _ = s.run()
            self.assertNotIn("\r", out)
            self.assertNotIn("runs 0/", out)
            master, slave = pty.openpty()
            command = [sys.executable, os.path.join(ROOT, "tools", "runner.py"),
                       "--build", s.build, "--package", s.package, "--problem", "pairs",
                       "--fresh", "--jobs", str(min(2, prepared.jobs()))]
            process = subprocess.Popen(command, stdout=slave, stderr=slave)
            os.close(slave)
            chunks = []
            while True:
                try:
                    data = os.read(master, 65536)
                except OSError:   # the terminal closed
                    break
                if not data:
                    break
                chunks.append(data)
            os.close(master)
            process.wait(timeout=600)
            shown = b"".join(chunks).decode()
            self.assertRegex(shown, r"\r\x1b\[Kruns \d+/12(, \d+ s left)?: pairs \d+/12")
            self.assertIn("12 runs: 0 from the cache, 12 made now", shown)

    def test_cells_show_time_and_memory_and_the_tests_table_each_run(self):
        with tempfile.TemporaryDirectory() as work:
            s = Sandbox(work)
            out, _ = s.run()
            self.assertRegex(out, r"pairs_unhalved +OK 1 WA 2 \(\d\.\d\d s \d+ MiB\)")
            with open(s.path("verdicts.md")) as f:
                md = f.read()
            self.assertIn("| test | groups | source | bytes | largest value | pairs_formula | "
                          "pairs_alt | pairs_unhalved |", md)
            rows = re.findall(r"^\| 0\d \|.*$", md.split("### Tests")[1], re.M)
            self.assertEqual([re.sub(r" \d+\.\d\d", "", r) for r in rows], [
                "| 01 | small,medium,int32 | sample a | 4 | 7 | OK | OK | WA |",
                "| 02 | small,medium,int32 | sample b | 4 | 6 | OK | OK | WA |",
                "| 03 | small,medium,int32 | sample c | 10 | 1000 | OK | OK | OK |",
                "| 04 | full | sample d | 14 | 3000000000 | OK | OK | WA |",
            ])


class Advice(unittest.TestCase):
    """Recommended limit and warnings on made-up results."""

    def test_recommended_limit_and_warnings(self):
        with tempfile.TemporaryDirectory() as work:
            p = package.Problem(name="demo", root="", build=work, main="main",
                                groups=["small", "full"])
            os.makedirs(p.test_dir)
            p.tests = [package.Test(1, ["small"], "sample 01", 1),
                       package.Test(2, ["full"], "sample 02", 2),
                       package.Test(3, ["full"], "generator big", 3)]
            for t, text in zip(p.tests, ["1\n", "2\n", "2\n"]):
                Sandbox.write(p.input_path(t), text)

            def expect(permitted, required=""):
                return package.Expectation(set(permitted.split(",")),
                                           set(required.split(",")) - {""}, "why", 0)
            p.expectations = {"main": {"small": expect("OK"), "full": expect("OK")},
                              "slow": {"small": expect("OK"), "full": expect("OK,TL", "TL")}}
            results = {"main": {1: judge.Run(cpu=0.1), 2: judge.Run(cpu=0.7),
                                3: judge.Run(cpu=0.3)},
                       "slow": {1: judge.Run(cpu=0.1), 2: judge.Run(verdict="TL", cpu=1.3),
                                3: judge.Run(verdict="TL", cpu=2.0)}}
            results["slow"][2].at_double = "OK"
            results["slow"][3].at_double = "TL"
            self.assertEqual(runner.recommend(p, ["main", "slow"], results)[:3],
                             (1.4, 0.7, "main"))
            self.assertEqual(runner.review(p, ["main", "slow"], results, runcache.Digests()), [
                "demo: the time limit of 1 s is below the recommended 1.4 s "
                "(2 x 0.70 s, main on test 02)",
                "demo: main would be TL at 0.67 s, within 1.5 of the limit (0.70 s on test 02)",
                "demo: slow is required to be TL but passes at twice the limit on test 02: "
                "its TL depends on the machine",
                "demo: tests 02 and 03 have identical inputs (sample 02; generator big)",
            ])


# The colours a reader sees for each verdict, written out independently of
# the page's own table.
LIGHT = {"OK": "#c8e6c9", "WA": "#ffcdd2", "RE": "#e1bee7", "TL": "#ffe0b2", "ML": "#bbdefb"}


class Report(unittest.TestCase):
    def test_page_renders_in_a_browser_with_its_grid_and_plot(self):
        with tempfile.TemporaryDirectory() as work:
            s = Sandbox(work)
            # An expectation the tests contradict: pairs_alt is correct.
            verdicts = os.path.join(s.package, "pairs", "verdicts.txt")
            with open(verdicts) as f:
                text = f.read()
            text = re.sub(r"^pairs_alt +\* .*$", "pairs_alt * OK,WA WA wrong", text, flags=re.M)
            s.write(verdicts, re.sub(r"^pairs_alt +score .*$", "pairs_alt score 0-99", text,
                                     flags=re.M))
            # Bound coverage from a validator that reports what it read,
            # and mutants that tests a and b kill.
            validator = os.path.join(s.build, "package", "pairs", "validator")
            os.unlink(validator)
            s.write(validator, matrix_test.FAKE_VALIDATOR)
            os.chmod(validator, 0o755)
            s.run()
            matrix_test.fake_mutants(s.package, s.build, [["a"], ["a", "b"]])
            page = s.path("report.html")
            s.run("--html", page)
            with open(page) as f:
                text = f.read()
            # Self-contained: nothing is loaded from elsewhere.
            self.assertIsNone(re.search(r"<(script|img|link)[^>]*(src|href)=", text))
            self.assertEqual(report_html.COLOURS.keys(), LIGHT.keys())

            dom = browser.dom(page)
            self.assertNotIn("data-errors", dom.split("<head>")[0])
            self.assertTrue('<body data-rendered="yes">' in dom)
            cells = re.findall(r'<td class="cell( contradicted)?" data-program="([^"]+)" '
                               r'data-group="([^"]+)" data-verdict="(\w+)" data-colour="[^"]+" '
                               r'style="background:([^"]+)">([^<]*)<', dom)
            groups = ["small", "medium", "int32", "full"]
            self.assertEqual([(c[1], c[2]) for c in cells],
                             [(prog, g) for prog in PROGRAMS for g in groups])
            for bad, prog, group, verdict, colour, counts in cells:
                with self.subTest(program=prog, group=group):
                    found = dict(zip(counts.split()[::2], counts.split()[1::2]))
                    others = [(int(n), v) for v, n in found.items() if v not in ("OK", "!")]
                    self.assertEqual(verdict, max(others)[1] if others else "OK")
                    self.assertEqual(colour, LIGHT[verdict])
            shown = {(c[1], c[2]): (c[3], bool(c[0])) for c in cells}
            self.assertEqual(shown[("pairs_formula", "small")], ("OK", False))
            self.assertEqual(shown[("pairs_unhalved", "small")], ("WA", False))
            self.assertEqual(shown[("pairs_unhalved", "full")], ("WA", False))
            self.assertEqual(shown[("pairs_alt", "int32")], ("OK", True))
            self.assertTrue('<td class="score contradicted">100 (expected 0-99) !</td>' in dom)
            series = re.findall(r'data-series="([^"]*)"', dom)
            self.assertEqual([json.loads(x.replace("&quot;", '"')) for x in series], [PROGRAMS])
            self.assertTrue('class="counterexample" data-program="pairs_unhalved"' in dom)

            # The kill matrix: what each test alone catches, how many tests
            # catch each program and mutant, the fragile ones marked.
            alone = re.findall(r'<tr data-test="(\d+)" data-alone="([^"]*)" '
                               r'data-alone-mutants="(\d+)">', dom)
            self.assertEqual(alone, [("01", "", "1"), ("02", "", "0"), ("03", "", "0"),
                                     ("04", "", "0")])
            self.assertTrue('<tr data-program="pairs_unhalved" data-count="3"><td>pairs_unhalved'
                            '</td><td>3</td><td>01 02 04</td>' in dom)
            self.assertTrue('<tr data-mutant="pairs_formula p.cpp:1 (constant) a → b" '
                            'data-count="1" class="fragile">' in dom)
            self.assertTrue("Killed mutants: 2, caught by how many tests: 1 by 1, 1 by 2." in dom)
            # Bound coverage: the bounds no test of a group reaches.
            unreached = re.findall(r'<tr data-group="(\w+)" data-field="(\w+)" '
                                   r'class="unreached">', dom)
            self.assertIn(("full", "n"), unreached)
            self.assertEqual(len(re.findall(r'<tr data-group="\w+" data-field=', dom)), 8)
            self.assertTrue('<td>small</td><td>n</td><td>5</td><td>1,000</td><td>[0, 1,000]</td>'
                            in dom)
            self.assertTrue("pairs: n reaches 3,000,000,000 of 1,000,000,000,000,000,000 in "
                            "group full" in dom)

            # What a person sees: the cell colours on the screen.
            shot = os.path.join(BUILD, "report-test.png")
            browser.screenshot(page, shot, 1000, 900)
            pixels = browser.png_pixels(shot)
            for verdict in ("OK", "WA"):
                rgb = tuple(int(LIGHT[verdict][i:i + 2], 16) for i in (1, 3, 5))
                self.assertGreater(pixels[rgb], 2000, verdict)


class ProblemList(unittest.TestCase):
    def test_every_command_takes_the_problems_of_its_package_folder(self):
        # The sandbox's package folder holds pairs alone; the main tree holds
        # more problems, which none of these commands may touch.
        with tempfile.TemporaryDirectory() as work:
            s = Sandbox(work)
            common = ["--build", s.build, "--package", s.package, "--jobs", str(prepared.jobs())]
            commands = {
                "runner.py": common + ["--markdown", s.path("verdicts.md")],
                "statement.py": common,
                "export.py": common + ["--out", s.path("export"), "--target", "polygon"],
            }
            for command, args in commands.items():
                with self.subTest(command=command):
                    done = subprocess.run([sys.executable, os.path.join(ROOT, "tools", command),
                                           *args], capture_output=True, timeout=600)
                    out = done.stdout.decode() + done.stderr.decode()
                    self.assertEqual(done.returncode, 0, out)
                    named = set(re.findall(r"^(?:polygon: .*/)?([a-z0-9_]+)[:\n]", out, re.M))
                    self.assertIn("pairs", named, out)
                    others = set(package.problems(os.path.join(ROOT, "package"))) - {"pairs"}
                    self.assertFalse(others & named, out)
                    self.assertFalse([name for name in others if name in out], out)


if __name__ == "__main__":
    unittest.main()
