"""make mutants and make stress through a Dask cluster of three worker hosts
on this machine (brought up and stopped by the test) give what the local
back end gives: the mutants' report, kill matrix and cached rows, builds
and searches (the mutants compiled and the survivors searched where the
judging runs), and stress's counterexample or its all-clear."""
import json
import os
import re
import shutil
import subprocess
import sys
import unittest

import prepared
from cluster_test import ClusterCase, shadow_build

ROOT = prepared.ROOT
PYTHON = sys.executable

# A plan of a few of pairs' tests, one a group: most mutants pass it, so
# the stress search finds and shrinks their counterexamples, and some it
# cannot tell apart.
PLAN = """small,medium,int32  example  sample 01
medium,int32  sample 12
int32  sample 15
full  sample 18
"""


def measured(text):
    """text with the seconds that a run measures taken out."""
    text = re.sub(r"(\d+ tests), [0-9.]+ s\b", r"\1, - s", text)
    return re.sub(r"\((\d+) s\)", "(- s)", text)


class SearchesAsInTheLocalRun(ClusterCase):
    def run_tool(self, command, cluster):
        env = self.env if cluster else {k: v for k, v in self.env.items()
                                        if k not in ("CLUSTER", "CLUSTER_CONFIG")}
        # What the tools say is on the standard output; the standard error
        # may hold what the Dask client logs as it closes.
        done = subprocess.run([PYTHON] + command, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, env=env, cwd=ROOT)
        return done.returncode, done.stdout + ("" if done.returncode in (0, 1) else done.stderr)

    def mutants(self, name, cluster):
        """(report, kill matrix, cached results) of pairs_formula's token
        mutants on its own lines, judged on PLAN, from scratch."""
        work = os.path.join(self.work, name)
        build = shadow_build(work)
        package_dir = os.path.join(work, "package")
        shutil.copytree(os.path.join(ROOT, "package", "pairs"),
                        os.path.join(package_dir, "pairs"))
        with open(os.path.join(package_dir, "pairs", "tests.txt"), "w") as f:
            f.write(PLAN)
        report = os.path.join(work, "mutants.md")
        status, out = self.run_tool(
            [os.path.join(ROOT, "tools", "mutate.py"), "--problem", "pairs", "--program",
             "pairs_formula", "--scope", "own", "--families", "token", "--tries", "20",
             "--seconds", "600", "--jobs", "3", "--package", package_dir, "--build", build,
             "--markdown", report], cluster)
        self.assertEqual(status, 0, out)
        with open(report) as f:
            text = measured(f.read())
        with open(os.path.join(build, "mutants", "killmatrix.json")) as f:
            kills = f.read()
        cached = {}
        folder = os.path.join(build, "mutants", "cache")
        for entry in sorted(os.listdir(folder)):
            with open(os.path.join(folder, entry)) as f:
                value = json.load(f)
            if entry.startswith("search-"):
                value.pop("seconds", None)
            cached[entry] = value
        return text, kills, cached, out

    def test_make_mutants(self):
        here, kills_here, cached_here, _ = self.mutants("local", cluster=False)
        there, kills_there, cached_there, out = self.mutants("cluster", cluster=True)
        # Survivors shrunk and mutants no search told apart, both.
        self.assertRegex(here, r"Survivors, each with the smallest counterexample found")
        self.assertRegex(here, r"Likely equivalent")
        self.assertEqual(there, here)
        self.assertEqual(kills_there, kills_here)
        self.assertEqual(cached_there.keys(), cached_here.keys())
        for entry in cached_here:
            with self.subTest(entry=entry):
                self.assertEqual(cached_there[entry], cached_here[entry])

    def test_make_stress(self):
        cases = [  # (program, arguments, exit status)
            ("pairs_unhalved", ["--seeds", "2"], 1),
            ("pairs_alt", ["--seeds", "2", "--max-size", "1024"], 0),
        ]
        build = shadow_build(os.path.join(self.work, "stress"))
        for program, args, expected in cases:
            with self.subTest(program=program):
                command = [os.path.join(ROOT, "tools", "stress.py"), "pairs", program,
                           "--jobs", "3", "--build", build] + args
                status, here = self.run_tool(command, cluster=False)
                self.assertEqual(status, expected, here)
                status, there = self.run_tool(command, cluster=True)
                self.assertEqual(status, expected, there)
                self.assertEqual(measured(there), measured(here))


if __name__ == "__main__":
    unittest.main()
