"""The matrix's judging processes: a run judged in one gives the result the
runner's own judge_one gives, an error in it comes back as itself and the
process goes on, and a process that dies is an error, not a wait."""
import dataclasses
import os
import signal
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import prepared  # noqa: E402
from matrix import runner, workers  # noqa: E402
from model import package  # noqa: E402

MEASURED = {"cpu", "wall", "memory_kb", "rss_kb"}


class JudgingProcesses(unittest.TestCase):
    def setUp(self):
        self.problems = prepared.ready()
        self.pool = workers.Workers()
        self.addCleanup(self.pool.close)

    def same(self, p, prog, test, extended):
        here, limit_here = runner.judge_one(p, prog, test, p.checker, extended)
        there, limit_there = self.pool.judge_one(p, prog, test, p.checker, extended)
        self.assertEqual(limit_here, limit_there)
        fields = [f.name for f in dataclasses.fields(here) if f.name not in MEASURED]
        if here.verdict == "TL":  # its message gives the times
            fields.remove("message")
        self.assertEqual({f: getattr(here, f) for f in fields},
                         {f: getattr(there, f) for f in fields}, (p.name, prog, test.name))

    def test_every_programs_result_as_in_the_runner(self):
        # Every program of every problem on its last test, where the wrong
        # ones differ, through one process: each problem is sent once.
        for p in self.problems:
            for prog in sorted(p.expectations):
                if os.path.exists(p.binary(prog)):
                    self.same(p, prog, p.tests[-1], runner.may_time_out(p, prog))
        self.assertEqual(len(self.pool.started), 1)

    def test_an_error_comes_back_and_the_process_goes_on(self):
        p = self.problems[0]
        missing = package.Test(number=999, groups=list(p.groups), source="sample none", line=0)
        with self.assertRaises(FileNotFoundError):
            self.pool.judge_one(p, p.main, missing, p.checker, False)
        self.same(p, p.main, p.tests[0], False)

    def test_a_process_that_dies_is_an_error(self):
        p = self.problems[0]
        self.same(p, p.main, p.tests[0], False)
        os.kill(self.pool.local.worker.process.pid, signal.SIGKILL)
        with self.assertRaisesRegex(workers.WorkerError, "ended .* before its run's result"):
            self.pool.judge_one(p, p.main, p.tests[0], p.checker, False)


if __name__ == "__main__":
    unittest.main()
