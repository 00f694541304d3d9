"""The local back end's judging processes: a run judged in one gives the
result the judge's own judge_one gives, an error in it comes back as itself
and the process goes on, a process that dies is an error, not a wait, and
closing ends every process."""
import dataclasses
import io
import os
import pickle
import signal
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import prepared  # noqa: E402
from cluster import process as workers  # noqa: E402
from model import package  # noqa: E402
from sandbox import judge  # noqa: E402
from model import timing  # noqa: E402

MEASURED = {"cpu", "wall", "memory_kb", "rss_kb"}


# Making the tests answers them with each main solution under the problem's
# limits, which a sanitized main solution exceeds on the largest tests.
@unittest.skipIf(os.environ.get("SANITIZED") == "1",
                 "a sanitized main solution cannot answer the largest tests within "
                 "the limits")
class JudgingProcesses(unittest.TestCase):
    def setUp(self):
        self.problems = prepared.ready()
        self.pool = workers.Processes()
        self.addCleanup(self.pool.close)

    def same(self, p, prog, test, extended):
        """Whether the run was compared: one that comes within timing.MARGIN
        of the limit, as a setter's slow program may, is OK or TL by the
        machine's load, and is not."""
        here, limit_here = judge.judge_one(p, prog, test, p.checker, extended)
        there, limit_there = self.pool.call(judge.judge_one, p, prog, test, p.checker, extended)
        self.assertEqual(limit_here, limit_there)
        if max(here.cpu, there.cpu) * timing.MARGIN >= p.limits.cpu:
            return False
        fields = [f.name for f in dataclasses.fields(here) if f.name not in MEASURED]
        if here.verdict == "TL":  # its message gives the times
            fields.remove("message")
        self.assertEqual({f: getattr(here, f) for f in fields},
                         {f: getattr(there, f) for f in fields}, (p.name, prog, test.name))
        return True

    def test_every_programs_result_as_in_the_runner(self):
        # Every program of every problem on its last test, where the wrong
        # ones differ, through one process: each problem is sent once.
        compared = [(p.name, prog) for p in self.problems for prog in sorted(p.expectations)
                    if os.path.exists(p.binary(prog)) and
                    self.same(p, prog, p.tests[-1], p.may_time_out(prog))]
        self.assertGreater(len(compared), len(self.problems))
        self.assertEqual(len(self.pool.started), 1)
        self.assertEqual(self.pool.started[0].known, {id(p) for p in self.problems})

    def test_an_error_comes_back_and_the_process_goes_on(self):
        p = self.problems[0]
        missing = package.Test(number=999, groups=list(p.groups), source="sample none", line=0)
        with self.assertRaises(FileNotFoundError):
            self.pool.call(judge.judge_one, p, p.main, missing, p.checker, False)
        self.same(p, p.main, p.tests[0], False)

    def test_a_process_that_dies_is_an_error(self):
        p = self.problems[0]
        # Gone before the call: the request cannot be sent.
        self.same(p, p.main, p.tests[0], False)
        worker = self.pool.local.process
        os.kill(worker.process.pid, signal.SIGKILL)
        worker.process.wait()
        with self.assertRaisesRegex(workers.WorkerError, r"ended \(status -9\) before"):
            self.pool.call(judge.judge_one, p, p.main, p.tests[0], p.checker, False)
        worker.close()
        # Gone while it works: no reply comes.
        self.pool.local.process = workers._Process()
        self.addCleanup(self.pool.local.process.close)
        with self.assertRaisesRegex(workers.WorkerError, r"ended \(status 3\) before"):
            self.pool.call(judge.judge_one, Exit(), p.main, p.tests[0], p.checker, False)

    def test_its_standard_output_is_the_standard_error_and_close_ends_it(self):
        p = self.problems[0]
        self.pool.call(judge.judge_one, p, p.main, p.tests[0], p.checker, False)
        worker = self.pool.local.process
        fd = f"/proc/{worker.process.pid}/fd/"
        self.assertEqual(os.readlink(fd + "1"), os.readlink(fd + "2"))
        self.pool.close()
        self.assertEqual(worker.process.returncode, 0)
        self.assertTrue(worker.process.stdout.closed)
        self.assertEqual(self.pool.started, [])
        # One process closed alone ends its input itself.
        alone = workers._Process()
        alone.close()
        self.assertEqual(alone.process.returncode, 0)


class Exit:
    """Ends the process that unpickles it, with status 3."""

    def __reduce__(self):
        return os._exit, (3,)


def echo(*args):
    return args


class Unpicklable(Exception):
    def __init__(self):
        super().__init__("no pickle")
        self.fn = lambda: None


def fail(*_):
    raise Unpicklable()


class Serve(unittest.TestCase):
    """The worker's loop on streams in memory."""

    def serve(self, *messages, cut=0):
        requests = b"".join(workers.HEADER.pack(len(m)) + m for m in messages)
        replies = io.BytesIO()
        workers.serve(io.BytesIO(requests[:len(requests) - cut]), replies)
        data, found = replies.getvalue(), []
        while data:
            size, = workers.HEADER.unpack(data[:workers.HEADER.size])
            found.append(pickle.loads(data[workers.HEADER.size:workers.HEADER.size + size]))
            data = data[workers.HEADER.size + size:]
        return found

    def test_replies_until_the_end_of_a_whole_request(self):
        first = pickle.dumps((1, "problem", echo, ("a", "b")))
        # The context goes once: later requests name it by its key.
        later = pickle.dumps((1, None, echo, ("c",)))
        self.assertEqual(self.serve(first, later),
                         [(True, ("problem", "a", "b")), (True, ("problem", "c"))])
        # A request cut short is the end, not a request.
        self.assertEqual(self.serve(first, later, cut=1), [(True, ("problem", "a", "b"))])

    def test_an_error_that_does_not_pickle_goes_as_its_text(self):
        (ok, error), = self.serve(pickle.dumps((1, "problem", fail, ())))
        self.assertFalse(ok)
        self.assertIsInstance(error, workers.WorkerError)
        self.assertEqual(str(error), "Unpicklable: no pickle")


if __name__ == "__main__":
    unittest.main()
