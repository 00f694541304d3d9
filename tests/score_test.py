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
        scores, contradictions = score.assess(p, ["main", "part"], results)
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


PROBLEM = ("main demo_main\ngroups small full\npoints small 40 full 60\ntime 1\nmemory 256\n"
           "bench-floor demo_main floor_demo\n")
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
        self.assertEqual(p.points, {"small": 40, "full": 60})
        self.assertEqual([t.example for t in p.tests], [True, False])
        self.assertEqual([t.source for t in p.tests], ["sample 01", "sample 02"])
        self.assertEqual(str(p.scores["demo_wrong"]), "0-40")

    def test_broken_packages_are_refused(self):
        for name, old, new, message in BROKEN:
            with self.subTest(file=name, new=new):
                with self.assertRaises(package.PackageError) as caught:
                    self.load(name, old, new)
                self.assertIn(message, str(caught.exception))

    def test_every_package_of_the_set_loads(self):
        for name in package.problems():
            with self.subTest(problem=name):
                p = package.load(os.path.join(ROOT, "package"), name, self.dir)
                self.assertEqual(set(p.scores), set(p.expectations))
                self.assertTrue(any(t.example for t in p.tests))


if __name__ == "__main__":
    unittest.main()
