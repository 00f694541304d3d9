"""Scores: a group earns its points when all its tests are OK, the complete
group only when every test is; the loader holds every program to an expected
score, 100 for the full solutions and below 100 for every other program."""
import collections
import os
import re
import shutil
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from sandbox import judge  # noqa: E402
from model import package  # noqa: E402
from prepare import prepare  # noqa: E402
from matrix import runner  # noqa: E402
from model import score  # noqa: E402


def demo():
    """Three groups, the last complete; test 4 lies in both subtasks."""
    p = package.Problem(name="demo", root="", build="", main="main",
                        groups=["small", "medium", "full"])
    p.points = {"small": 20, "medium": 30, "full": 50}
    p.tests = [package.Test(1, ["small"], "sample 01", 1),
               package.Test(2, ["medium"], "sample 02", 2),
               package.Test(3, ["full"], "sample 03", 3),
               package.Test(4, ["small", "medium"], "sample 04", 4)]
    return p


# verdicts of tests 1 to 4, points earned per group
SCORES = [
    ("OK OK OK OK", {"small": 20, "medium": 30, "full": 50}),
    ("WA OK OK OK", {"small": 0, "medium": 30, "full": 0}),
    ("OK TL OK OK", {"small": 20, "medium": 0, "full": 0}),
    ("OK OK RE OK", {"small": 20, "medium": 30, "full": 0}),
    ("OK OK OK ML", {"small": 0, "medium": 0, "full": 0}),
    ("WA WA WA WA", {"small": 0, "medium": 0, "full": 0}),
]


class Scoring(unittest.TestCase):
    def test_points_per_group(self):
        p = demo()
        for text, points in SCORES:
            verdicts = dict(enumerate(text.split(), 1))
            with self.subTest(verdicts=text):
                self.assertEqual(score.earned(p, verdicts), points)
                self.assertEqual(score.score(p, verdicts), sum(points.values()))

    def test_score_outside_its_range_is_a_contradiction_and_marked(self):
        p = demo()
        p.scores = {"main": package.ScoreRange(100, 100, 1),
                    "part": package.ScoreRange(0, 40, 2)}
        results = {prog: {n: judge.Run(verdict=v) for n, v in enumerate(row.split(), 1)}
                   for prog, row in [("main", "OK OK OK OK"), ("part", "OK OK RE OK")]}
        scores, contradictions = score.check_scores(p, ["main", "part"], results)
        self.assertEqual(scores, {"main": 100, "part": 50})
        self.assertEqual(contradictions, [
            ("part", "score 50 is outside the expected 0-40 (no points for full)", [])])
        text = runner.render(p, ["main", "part"], results,
                             {(prog, g): (collections.Counter(), False)
                              for prog in scores for g in p.groups},
                             contradictions, [], scores=scores)
        # Each cell also shows its runs' largest time and memory.
        header, main, part = (re.sub(r" \(\d+\.\d\d s \d+ MiB\)", "", line)
                              for line in text.splitlines()[1:4])
        self.assertEqual(header.split(), ["program", "small", "medium", "full", "score"])
        self.assertEqual(main.split(), ["main", "100"])
        self.assertEqual(part.split(), ["part", "50", "!"])


PROBLEM = ("main demo_main\ngroups small full\npoints small 40 full 60\ntime 1.5\nmemory 128\n"
           "output 8\nstress-size max 1..4 10..1000*10\nstress-mode random wide\n"
           "bench-test largest generator random max=9\nbench-floor demo_main floor_demo\n")
TESTS = "small  example  sample 01\nfull  sample 02\n"
VERDICTS = ("demo_main   *     OK     -   main solution\n"
            "demo_wrong  *     OK,WA  -   a wrong one\n"
            "demo_wrong  any   OK,WA  WA  caught somewhere\n"
            "demo_main   score 100\n"
            "demo_wrong  score 0-40\n")

# what is changed in which file, and the loader's message (a part of it)
BROKEN = [
    ("problem.txt", "points small 40 full 60\n", "", "needs 'points' for the groups small full"),
    ("problem.txt", "points small 40 full 60\n", "points small 40 full 50\n",
     "the points sum to 90, not 100"),
    ("problem.txt", "points small 40 full 60\n", "points full 60 small 40\n",
     "needs 'points' for the groups small full, in that order"),
    ("tests.txt", "small  example  sample 01\n", "small  sample 01\n",
     "no test is marked 'example'"),
    ("tests.txt", "full  sample 02\n", "", "no test in group full"),
    ("verdicts.txt", "demo_wrong  score 0-40\n", "", "demo_wrong has no expected score"),
    ("verdicts.txt", "demo_main   score 100\n", "demo_main   score 60-100\n",
     "demo_main is expected OK on every test, so its score must be 100, not 60-100"),
    ("verdicts.txt", "demo_wrong  score 0-40\n", "demo_wrong  score 0-100\n",
     "demo_wrong may fail a test, so its expected score must stay below 100, not 0-100"),
    ("verdicts.txt", "demo_wrong  score 0-40\n", "demo_wrong  score 40-0\n",
     "expected 'program score N' or 'program score LOW-HIGH'"),
    ("verdicts.txt", "demo_wrong  score 0-40\n", "demo_wrong  score 0-40\ndemo_wrong  score 0\n",
     "demo_wrong has two expected scores"),
    ("verdicts.txt", "demo_wrong  score 0-40\n", "demo_wrong  score 0-40\ndemo_other  score 0\n",
     "a score for demo_other, which has no expected verdicts"),
    ("problem.txt", "main demo_main\n", "", "needs a main solution and groups"),
    ("problem.txt", "groups small full\n", "", "needs a main solution and groups"),
    ("problem.txt", "points small 40 full 60\n", "points small 40 full x\n",
     "problem.txt:3: points of full must be a number, not 'x'"),
    ("problem.txt", "points small 40 full 60\n", "points small 40 full\n",
     "problem.txt:3: cannot read 'points small 40 full'"),
    ("problem.txt", "time 1.5\n", "time 1 2\n",
     "problem.txt:4: cannot read 'time 1 2': expected 'time SECONDS'"),
    ("problem.txt", "time 1.5\n", "time 1.5\ntime-factor python 5\n",
     "problem.txt:5: unknown language python (the languages are cpp, python3)"),
    ("problem.txt", "time 1.5\n", "time 1.5\ntime-factor python3 0\n",
     "problem.txt:5: the time factor of python3 must be a positive number, not '0'"),
    ("problem.txt", "time 1.5\n", "time 1.5\ntime-factor python3 five\n",
     "problem.txt:5: the time factor of python3 must be a positive number, not 'five'"),
    ("problem.txt", "time 1.5\n", "time 1.5\ntime-factor python3\n",
     "problem.txt:5: cannot read 'time-factor python3': expected 'time-factor LANGUAGE FACTOR'"),
    ("problem.txt", "time 1.5\n", "time 1.5\nprocesses many\n",
     "problem.txt:5: cannot read 'processes many': expected 'processes N'"),
    ("problem.txt", "time 1.5\n", "time 1.5\nfiles\n",
     "problem.txt:5: cannot read 'files': expected 'files N'"),
    ("problem.txt", "time 1.5\n", "time x\n", "problem.txt:4: cannot read 'time x': expected "
     "'time SECONDS'"),
    ("problem.txt", "memory 128\n", "memory 1.5\n", "problem.txt:5: cannot read 'memory 1.5': "
     "expected 'memory MIB'"),
    ("problem.txt", "time 1.5\n", "time 1.5\ncolour red\n",
     "problem.txt:5: cannot read 'colour red': a line starts with one of main, groups, points, "
     "time, memory, time-factor, output, processes, files, stress-size, stress-mode, "
     "bench-test, bench-floor, bounds, checker"),
    ("problem.txt", "time 1.5\n", "time 1.5\ncolour red\n",
     "problem.txt:5: cannot read 'colour red': a line starts with one of main, groups"),
    ("problem.txt", "bench-floor demo_main floor_demo\n", "bench-floor demo_main\n",
     "problem.txt:10: cannot read 'bench-floor demo_main'"),
    ("problem.txt", "stress-size max 1..4 10..1000*10\n", "stress-size max 1..4*1\n",
     "problem.txt:7: cannot read the size '1..4*1'"),
    ("problem.txt", "stress-size max 1..4 10..1000*10\n", "stress-size max 0..4*2\n",
     "cannot read the size '0..4*2'"),
    ("problem.txt", "bench-test largest generator random max=9\n", "bench-test largest gen x\n",
     "cannot read 'bench-test largest gen x'"),
    ("problem.txt", "bench-floor demo_main floor_demo\n", "",
     "demo_main expected OK everywhere but without a 'bench-floor' line"),
    ("problem.txt", "output 8\n", "bounds small $n < 5$\nbounds small $n < 6$\n",
     "problem.txt:7: two bounds for group small"),
    ("problem.txt", "output 8\n", "bounds full $n$\nbounds small $n < 5$\n",
     "bounds must be given for the groups small full in that order"),
    ("problem.txt", "output 8\n", "bounds small $n < 5$\n",
     "bounds must be given for the groups small full in that order"),
    ("tests.txt", "full  sample 02\n", "full,large  sample 02\n",
     "tests.txt:2: unknown group large"),
    ("tests.txt", "full  sample 02\n", "full  sample\n",
     "tests.txt:2: the source must be 'sample NAME' or 'generator ARGS', not 'sample'"),
    ("tests.txt", "full  sample 02\n", "full  example\n",
     "tests.txt:2: the source must be 'sample NAME' or 'generator ARGS', not ''"),
    ("tests.txt", "small  example  sample 01\nfull  sample 02\n", "# none\n", "tests.txt: no tests"),
    ("verdicts.txt", "demo_wrong  *     OK,WA  -   a wrong one\n", "demo_wrong  *  OK,WA  -\n",
     "verdicts.txt:2: expected 'PROGRAM GROUPS PERMITTED REQUIRED REASON', got"),
    ("verdicts.txt", "demo_wrong  *     OK,WA  -   a wrong one\n",
     "demo_wrong  *     OK,XX  -   a wrong one\n", "verdicts.txt:2: unknown verdict XX"),
    ("verdicts.txt", "demo_wrong  any   OK,WA  WA  caught somewhere\n",
     "demo_wrong  any   OK  WA  caught somewhere\n",
     "verdicts.txt:3: a required verdict must be permitted"),
    ("verdicts.txt", "demo_wrong  *     OK,WA  -   a wrong one\n",
     "demo_wrong  small,large OK,WA  -   a wrong one\n", "verdicts.txt:2: unknown group large"),
    ("verdicts.txt", "demo_wrong  any   OK,WA  WA  caught somewhere\n",
     "demo_wrong  full  OK,WA  WA  caught somewhere\n",
     "verdicts.txt:3: demo_wrong has two expectations for group full"),
    ("verdicts.txt", "demo_wrong  *     OK,WA  -   a wrong one\n",
     "demo_wrong  small  OK,WA  -   a wrong one\n", "verdicts.txt: demo_wrong has no expectation "
     "for full"),
    ("verdicts.txt", "demo_main   *     OK     -   main solution\n", "",
     "verdicts.txt: no expectation for the main solution demo_main"),
    ("verdicts.txt", "demo_wrong  score 0-40\n", "demo_wrong  score 0-101\n",
     "expected 'program score N' or 'program score LOW-HIGH' within 0-100"),
    ("verdicts.txt", "demo_wrong  score 0-40\n", "demo_wrong  score 0-40 5\n",
     "expected 'program score N' or 'program score LOW-HIGH' within 0-100"),
    ("verdicts.txt", "demo_wrong  score 0-40\n", "demo_wrong  score\n",
     "expected 'program score N' or 'program score LOW-HIGH' within 0-100"),
    ("verdicts.txt", "demo_wrong  score 0-40\n", "demo_wrong\n",
     "verdicts.txt:5: expected 'PROGRAM GROUPS PERMITTED REQUIRED REASON', got 'demo_wrong'"),
    ("tests.txt", "full  sample 02\n", "full\n",
     "tests.txt:2: the source must be 'sample NAME' or 'generator ARGS', not ''"),
    ("problem.txt", "stress-size max 1..4 10..1000*10\n", "stress-size max\n",
     "problem.txt:7: cannot read 'stress-size max'"),
    ("problem.txt", "bench-test largest generator random max=9\n", "bench-test largest\n",
     "problem.txt:9: cannot read 'bench-test largest'"),
    ("problem.txt", "output 8\n", "bounds small\n", "problem.txt:6: cannot read 'bounds small'"),
    ("problem.txt", "output 8\n", "checker none.cpp\n", "problem.txt:6: no checker source"),
    ("problem.txt", "output 8\n", "checker a.cpp b.cpp\n",
     "problem.txt:6: cannot read 'checker a.cpp b.cpp'"),
    ("problem.txt", "main demo_main\n", "main demo_main demo_wrong\n",
     "problem.txt:1: cannot read 'main demo_main demo_wrong': expected 'main PROGRAM'"),
    ("problem.txt", "groups small full\n", "groups\n",
     "problem.txt:2: cannot read 'groups': expected 'groups G1 G2 ...'"),
    ("problem.txt", "output 8\n", "output big\n",
     "problem.txt:6: cannot read 'output big': expected 'output MIB'"),
    ("problem.txt", "output 8\n", "stress-mode\n",
     "problem.txt:6: cannot read 'stress-mode': expected 'stress-mode MODE ARGS...'"),
]


class Loading(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="score_test.")
        self.addCleanup(shutil.rmtree, self.dir)

    def load(self, changed=None, old="", new=""):
        root = os.path.join(self.dir, "demo")
        os.makedirs(root, exist_ok=True)
        for name, text in [("problem.txt", PROBLEM), ("tests.txt", TESTS),
                           ("verdicts.txt", VERDICTS)]:
            if name == changed:
                self.assertIn(old, text)
                text = text.replace(old, new)
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        return package.load(self.dir, "demo", self.dir)

    def test_complete_package_loads(self):
        p = self.load()
        self.assertEqual((p.main, p.groups), ("demo_main", ["small", "full"]))
        self.assertEqual((p.limits.cpu, p.limits.memory_mb, p.limits.output_mb), (1.5, 128, 8))
        self.assertEqual((p.stress_size, p.stress_sizes, p.stress_mode),
                         ("max", [1, 2, 3, 4, 10, 100, 1000], "random wide"))
        self.assertEqual(p.bench_tests, [("largest", "generator random max=9")])
        self.assertEqual(p.floors, {"demo_main": "floor_demo"})
        self.assertEqual(p.full_solutions(), ["demo_main"])
        self.assertEqual({prog: p.expected_ok(prog) for prog in p.expectations},
                         {"demo_main": True, "demo_wrong": False})
        self.assertEqual(p.expectations["demo_wrong"]["any"].required, {"WA"})
        self.assertEqual(p.expectations["demo_wrong"]["small"].permitted, {"OK", "WA"})
        self.assertEqual(p.expectations["demo_wrong"]["small"].line, 2)
        self.assertEqual((p.scores["demo_main"].low, p.scores["demo_main"].high), (100, 100))
        self.assertEqual(p.tests[1].groups, ["full"])
        self.assertEqual([t.name for t in p.tests], ["01", "02"])
        out = os.path.join(self.dir, "package", "demo")
        self.assertEqual((p.out_dir, p.test_dir, p.tool("validator"), p.binary("demo_main")),
                         (out, os.path.join(out, "tests"), os.path.join(out, "validator"),
                          os.path.join(self.dir, "bin", "demo_main")))
        self.assertEqual((p.input_path(p.tests[1]), p.answer_path(p.tests[1])),
                         (os.path.join(out, "tests", "02.in"), os.path.join(out, "tests", "02.ans")))
        self.assertEqual([t.line for t in p.tests], [1, 2])
        self.assertEqual(p.bounds, {})
        self.assertEqual([t.number for t in p.tests_in("small")], [1])
        self.assertEqual([t.number for t in p.tests_in("any")], [1, 2])
        self.assertEqual(p.points, {"small": 40, "full": 60})
        self.assertEqual([t.example for t in p.tests], [True, False])
        self.assertEqual([t.source for t in p.tests], ["sample 01", "sample 02"])
        self.assertEqual(str(p.scores["demo_wrong"]), "0-40")

    def test_a_package_permits_processes_and_more_descriptors(self):
        p = self.load()
        self.assertEqual((p.limits.start_processes, p.limits.processes, p.limits.files),
                         (False, 16, 64))
        p = self.load("problem.txt", "output 8\n", "output 8\nprocesses 4\nfiles 256\n")
        self.assertEqual((p.limits.start_processes, p.limits.processes, p.limits.files),
                         (True, 4, 256))

    def test_bounds_and_a_commented_plan_load(self):
        p = self.load("problem.txt", "output 8\n", "bounds small $n < 5$  and more\nbounds full $n$\n")
        self.assertEqual(p.bounds, {"small": "$n < 5$  and more", "full": "$n$"})
        p = self.load("tests.txt", "full  sample 02\n", "# a comment\n\nfull  sample 02  # why\n")
        self.assertEqual([(t.source, t.line) for t in p.tests], [("sample 01", 1), ("sample 02", 4)])

    def test_the_shortest_lines_that_still_say_enough(self):
        p = self.load("problem.txt", "bench-test largest generator random max=9\n",
                      "bench-test t generator\n")
        self.assertEqual(p.bench_tests, [("t", "generator")])
        p = self.load("verdicts.txt", "demo_wrong  score 0-40\n", "demo_wrong  score 0-99\n")
        self.assertEqual(str(p.scores["demo_wrong"]), "0-99")

    def tree(self):
        """(tree, programs): the problem moved into a tree's layout,
        package/demo beside demo/, the programs' folder (empty)."""
        tree = os.path.join(self.dir, "tree")
        os.makedirs(os.path.join(tree, "package"))
        shutil.move(self.load().root, os.path.join(tree, "package"))
        programs = os.path.join(tree, "demo")
        os.makedirs(programs)
        return tree, programs

    def test_own_checker_and_programs_in_both_languages(self):
        tree, programs = self.tree()
        for name in ("demo_main.cpp", "demo_py.py", "notes.txt"):
            with open(os.path.join(programs, name), "w") as f:
                f.write("")
        build = os.path.join(self.dir, "build")
        p = package.load(os.path.join(tree, "package"), "demo", build)
        self.assertEqual(p.programs(), [
            package.Program("demo_main", os.path.join(programs, "demo_main.cpp"), "cpp"),
            package.Program("demo_py", os.path.join(programs, "demo_py.py"), package.PYTHON)])
        self.assertEqual((p.binary("demo_main"), p.binary("demo_py")),
                         (os.path.join(build, "bin", "demo_main"),
                          os.path.join(programs, "demo_py.py")))
        self.assertEqual((p.checker, p.checker_comparison()),
                         (os.path.join(build, "tools", "checker"),
                          os.path.join(ROOT, "tools", "lib", "compare.cpp")))
        with open(os.path.join(tree, "package", "demo", "problem.txt"), "a") as f:
            f.write("checker check.cpp\n")
        with open(os.path.join(tree, "package", "demo", "check.cpp"), "w") as f:
            f.write("")
        p = package.load(os.path.join(tree, "package"), "demo", build)
        self.assertEqual((p.checker, p.checker_comparison()),
                         (os.path.join(build, "package", "demo", "checker"),
                          os.path.join(tree, "package", "demo", "check.cpp")))
        # One name in two languages is two programs the matrix cannot tell apart.
        with open(os.path.join(programs, "demo_py.cpp"), "w") as f:
            f.write("")
        with self.assertRaises(package.PackageError) as caught:
            package.load(os.path.join(tree, "package"), "demo", build)
        self.assertIn("demo_py has sources in two languages", str(caught.exception))

    def test_only_a_cpp_full_solution_needs_a_bench_floor(self):
        # The benchmark compares a C++ program with its floor and leaves a
        # Python one out, so only the first is refused without a line.
        tree, programs = self.tree()
        verdicts = os.path.join(tree, "package", "demo", "verdicts.txt")
        # the other full solution's source -> the loader's message, or None
        cases = [("demo_fast.py", None),
                 ("demo_fast.cpp", "problem.txt: demo_fast expected OK everywhere but without "
                  "a 'bench-floor' line: add 'bench-floor PROGRAM FLOOR'"),
                 # verdicts for a program without a source: judged as C++
                 ("", "demo_fast expected OK everywhere but without a 'bench-floor' line")]
        for source, message in cases:
            with self.subTest(source=source):
                for name in os.listdir(programs):
                    os.remove(os.path.join(programs, name))
                for name in ("demo_main.cpp", source):
                    if name:
                        with open(os.path.join(programs, name), "w") as f:
                            f.write("")
                with open(verdicts, "w") as f:
                    f.write(VERDICTS + "demo_fast   *     OK     -   another solution\n"
                            "demo_fast   score 100\n")
                if message is None:
                    p = package.load(os.path.join(tree, "package"), "demo", self.dir)
                    self.assertEqual((p.full_solutions(), p.floors),
                                     (["demo_main", "demo_fast"], {"demo_main": "floor_demo"}))
                    continue
                with self.assertRaises(package.PackageError) as caught:
                    package.load(os.path.join(tree, "package"), "demo", self.dir)
                self.assertIn(message, str(caught.exception))
                self.assertNotIn("demo_main", str(caught.exception))

    def test_a_languages_time_factor_is_its_programs_time_limit(self):
        p = self.load("problem.txt", "time 1.5\n", "time 1.5\ntime-factor python3 2.5\n")
        self.assertEqual(p.time_factors, {"python3": 2.5})
        p.programs_dir = os.path.join(self.dir, "programs")
        os.makedirs(p.programs_dir)
        with open(os.path.join(p.programs_dir, "demo_py.py"), "w") as f:
            f.write("")
        self.assertEqual([(p.language(prog), p.time_limit(prog), p.limits_for(prog))
                          for prog in ("demo_main", "demo_py")],
                         [("cpp", 1.5, judge.Limits(cpu=1.5, memory_mb=128, output_mb=8)),
                          (package.PYTHON, 3.75,
                           judge.Limits(cpu=3.75, memory_mb=128, output_mb=8))])
        self.assertEqual(p.limits.cpu, 1.5)
        p = self.load("problem.txt", "time 1.5\n",
                      "time 1.5\ntime-factor cpp 2\ntime-factor python3 0.5\n")
        self.assertEqual(p.time_factors, {"cpp": 2.0, "python3": 0.5})
        self.assertEqual(p.time_limit("demo_main"), 3.0)

    def test_the_programs_judged_who_may_time_out_and_the_title(self):
        p = self.load("verdicts.txt", "demo_wrong  *     OK,WA  -   a wrong one\n",
                      "demo_wrong  small OK,WA  -   a wrong one\n"
                      "demo_wrong  full  OK,TL  -   slow on the large ones\n")
        self.assertEqual([p.may_time_out(prog) for prog in ("demo_main", "demo_wrong", "x")],
                         [False, True, False])
        p.build = os.path.join(self.dir, "build")
        self.assertEqual(p.built_programs(), [])
        os.makedirs(os.path.join(p.build, "bin"))
        for name in ("demo_wrong", "demo_main", "demo_alt", "other_main", "demo"):
            with open(os.path.join(p.build, "bin", name), "w") as f:
                f.write("")
        p.programs_dir = os.path.join(self.dir, "programs")
        os.makedirs(p.programs_dir)
        # The programs are the sources: a Python one always, a C++ one once
        # built (not demo_b); a binary whose source is gone (demo_alt) is none.
        for name in ("demo_py.py", "demo_b.cpp", "demo_main.cpp", "demo_wrong.cpp"):
            with open(os.path.join(p.programs_dir, name), "w") as f:
                f.write("")
        self.assertEqual(p.built_programs(), ["demo_main", "demo_py", "demo_wrong"])
        with self.assertRaisesRegex(package.PackageError, "statement.md: no title"):
            p.title()
        with open(os.path.join(p.root, "statement.md"), "w") as f:
            f.write("Legend first\n#No title\n## Input\n")
        with self.assertRaisesRegex(package.PackageError, "statement.md: no title"):
            p.title()
        with open(os.path.join(p.root, "statement.md"), "w") as f:
            f.write("Legend first\n#No title\n# A  sum  of two  \n\n# Another\n")
        self.assertEqual(p.title(), "A  sum  of two")

    def test_a_folder_without_problem_txt_is_no_problem(self):
        os.makedirs(os.path.join(self.dir, "demo"))
        with self.assertRaises(package.PackageError) as caught:
            package.load(self.dir, "demo", self.dir)
        self.assertIn("demo/problem.txt: no such file", str(caught.exception))

    def test_sizes(self):
        for tokens, values in [(["7"], [7]), (["1..3"], [1, 2, 3]), (["2..20*3"], [2, 6, 18]),
                               (["5", "1..2", "1..1*2"], [5, 1, 2, 1]), (["3..2"], [])]:
            with self.subTest(tokens=tokens):
                self.assertEqual(package.sizes(tokens), values)
        for token in ["x", "1..", "1..4*1", "0..4*2", "-1"]:
            with self.subTest(token=token), self.assertRaises(ValueError):
                package.sizes([token])

    def test_broken_packages_are_refused(self):
        for name, old, new, message in BROKEN:
            with self.subTest(file=name, new=new):
                with self.assertRaises(package.PackageError) as caught:
                    self.load(name, old, new)
                self.assertIn(message, str(caught.exception))

    def test_every_error_of_a_file_is_told_at_once(self):
        # the file, its lines changed -> the messages, one a line
        cases = [
            ("problem.txt", [("time 1.5\n", "time x\n"), ("memory 128\n", "memory\n"),
                             ("output 8\n", "colour red\n")],
             ["problem.txt:4: cannot read 'time x'", "problem.txt:5: cannot read 'memory'",
              "problem.txt:6: cannot read 'colour red'"]),
            ("tests.txt", [("small  example  sample 01\n", "smal  example  sample 01\n"),
                           ("full  sample 02\n", "full  sampel 02\nlarge  sample 03\n")],
             ["tests.txt:1: unknown group smal", "tests.txt:2: the source must be",
              "tests.txt:3: unknown group large"]),
            ("verdicts.txt", [("demo_wrong  *     OK,WA  -   a wrong one\n",
                               "demo_wrong  *     OK,XX  -   a wrong one\n"),
                              ("demo_main   score 100\n", "demo_main   score 101\n")],
             ["verdicts.txt:2: unknown verdict XX", "verdicts.txt:4: expected 'program score N'"]),
            # without groups, the plan and the expectations are not read
            ("problem.txt", [("groups small full\n", "")],
             ["problem.txt: needs a main solution and groups"]),
            # the checks of a file's whole, each one told
            ("problem.txt", [("points small 40 full 60\n", "points small 40 full 50\n"),
                             ("bench-floor demo_main floor_demo\n", "")],
             ["the points sum to 90, not 100",
              "demo_main expected OK everywhere but without a 'bench-floor' line"]),
            ("problem.txt", [("points small 40 full 60\n", "points small 40 full 50\n"),
                             ("output 8\n", "bounds small $n < 5$\n")],
             ["the points sum to 90, not 100",
              "bounds must be given for the groups small full in that order"]),
            ("tests.txt", [("small  example  sample 01\n", "small  sample 01\n"),
                           ("full  sample 02\n", "")],
             ["tests.txt: no test in group full", "tests.txt: no test is marked 'example'"]),
            ("verdicts.txt", [("demo_main   *     OK     -   main solution\n", ""),
                              ("demo_wrong  *     OK,WA  -   a wrong one\n",
                               "demo_wrong  small  OK,WA  -   a wrong one\n")],
             ["verdicts.txt: demo_wrong has no expectation for full",
              "verdicts.txt: no expectation for the main solution demo_main"]),
            # a rule broken only because another is, left untold: the points'
            # sum without a point for every group, a group's test or an
            # example without tests, the main solution's score without its
            # expectations, the score and floor of a program expected OK on
            # the groups it has lines for
            ("problem.txt", [("points small 40 full 60\n", "points small 40\n")],
             ["problem.txt: needs 'points' for the groups small full"]),
            ("problem.txt", [("groups small full\n", ""), ("points small 40 full 60\n", "")],
             ["problem.txt: needs a main solution and groups"]),
            ("tests.txt", [("small  example  sample 01\nfull  sample 02\n", "# none\n")],
             ["tests.txt: no tests"]),
            ("verdicts.txt", [("demo_main   *     OK     -   main solution\n", "")],
             ["verdicts.txt: no expectation for the main solution demo_main"]),
            ("verdicts.txt", [("demo_wrong  *     OK,WA  -   a wrong one\n",
                               "demo_wrong  small  OK  -   right on small\n"),
                              ("demo_wrong  any   OK,WA  WA  caught somewhere\n", "")],
             ["verdicts.txt: demo_wrong has no expectation for full"]),
        ]
        texts = {"problem.txt": PROBLEM, "tests.txt": TESTS, "verdicts.txt": VERDICTS}
        for name, changes, messages in cases:
            with self.subTest(file=name, changes=changes):
                text = texts[name]
                for old, new in changes:
                    text = text.replace(old, new)
                with self.assertRaises(package.PackageError) as caught:
                    self.load(name, texts[name], text)
                lines = str(caught.exception).splitlines()
                self.assertEqual(len(lines), len(messages), lines)
                for line, message in zip(lines, messages):
                    self.assertIn(message, line)

    def test_the_readme_shows_the_keys_of_problem_txt_as_the_loader_reads_them(self):
        with open(os.path.join(ROOT, "tools", "model", "README.md")) as f:
            readme = f.read()
        self.assertIn(package.key_table() + "\n", readme,
                      "tools/model/README.md's table of the keys should read:\n" +
                      package.key_table())
        for key in package.KEYS:
            self.assertIn(f"\n  {key.line}", package.__doc__)

    def test_a_failing_generator_is_named_with_how_it_ended(self):
        p = self.load()
        generator = p.tool("generator")
        os.makedirs(os.path.dirname(generator))
        # the generator's script -> the message after the plan's place
        cases = [("echo 'max = 0 violates [1, 9]' >&2; exit 2", ": max = 0 violates [1, 9]"),
                 ("exit 3", ": the generator ended with exit status 3"),
                 ("kill -SEGV $$", ": the generator was killed by SIGSEGV (11)"),
                 ("echo half >&2; kill -ABRT $$", ": the generator was killed by SIGABRT (6): half")]
        for script, said in cases:
            with self.subTest(script=script):
                with open(generator, "w") as f:
                    f.write("#!/bin/sh\n" + script + "\n")
                os.chmod(generator, 0o755)
                with self.assertRaises(package.PackageError) as caught:
                    prepare.read_source(p, "generator random n=5", "tests.txt:4")
                self.assertEqual(str(caught.exception), "tests.txt:4 (generator random n=5)" + said)

    def test_every_package_of_the_set_loads(self):
        for name in package.problems():
            with self.subTest(problem=name):
                p = package.load(os.path.join(ROOT, "package"), name, self.dir)
                self.assertEqual(set(p.scores), set(p.expectations))
                self.assertTrue(any(t.example for t in p.tests))


if __name__ == "__main__":
    unittest.main()
