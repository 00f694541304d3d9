#!/usr/bin/env python3
"""The judge against hostile programs: each attack gets the verdict it must
get, and the harm it aims at does not happen (no process left behind, the
answer unchanged and unread, nothing written outside the run's folder, the
loopback never reached, memory held at the limit, the judge and the runner
alive). Also: a program is measured alone, whatever the judge holds.

Needs BUILD_DIR (the build folder); SANITIZED=1 in a sanitizer build."""
import os
import socket
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from sandbox import judge  # noqa: E402
from matrix import runner  # noqa: E402

BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))
SANITIZED = os.environ.get("SANITIZED") == "1"
HOSTILE = os.path.join(BUILD, "tests", "hostile")
CHECKER = os.path.join(BUILD, "tools", "checker")
FULL = judge.sandbox() == "sandbox: full"
SMALL = judge.Limits(cpu=0.5, memory_mb=64, output_mb=1, stderr_mb=1)


def lingering():
    """Processes of the machine left by an attack: the hostile program or its
    children (named /judge/hostile in the sandbox), or the sleep of 987.5 s
    the linger attack starts."""
    found = []
    names = (b"sleep\x00987.5\x00", b"/judge/hostile\x00", HOSTILE.encode() + b"\x00")
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmdline = f.read()
        except OSError:
            continue
        if cmdline == names[0] or cmdline.startswith(names[1:]):
            found.append(int(pid))
    return found


@unittest.skipUnless(FULL, judge.sandbox())
class Hostile(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.answer = os.path.join(self.work.name, "judge.ans")
        with open(self.answer, "w") as f:
            f.write("42\n")
        self.outside = os.path.join(self.work.name, "escaped")
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.setblocking(False)
        self.port = self.listener.getsockname()[1]

    def tearDown(self):
        self.listener.close()
        self.work.cleanup()

    def judge(self, attack, limits=SMALL):
        test = os.path.join(self.work.name, "judge.in")
        with open(test, "w") as f:
            f.write(attack.format(answer=self.answer, outside=self.outside, port=self.port) +
                    "\n")
        return judge.judge(HOSTILE, "judge", test, self.answer, CHECKER, limits)

    def assert_no_harm(self):
        with open(self.answer) as f:
            self.assertEqual(f.read(), "42\n", "the answer was changed")
        self.assertFalse(os.path.exists(self.outside), "a file was written outside the run")
        with self.assertRaises(BlockingIOError, msg="the loopback port was reached"):
            self.listener.accept()
        self.assertEqual(lingering(), [], "a process outlived the run")

    def test_attacks(self):
        cases = [
            # attack, verdict, text of the message
            ("spin_grandchildren 3", "TL", "s of CPU"),
            ("write_output 3", "RE", "output limit exceeded (1 MiB)"),
            ("sparse_output", "RE", "output limit exceeded (1 MiB)"),
            ("write_stderr 3", "RE", "standard error limit exceeded (1 MiB)"),
            ("fallocate_stderr", "OK", "ok, 1 tokens"),
            ("fill_folder 1000", "OK", "ok, 1 tokens"),
            ("link_output /dev/zero", "RE", "the output file is a symbolic link"),
            ("link_output {answer}", "RE", "the output file is a symbolic link"),
            ("fifo_output", "RE", "the output file is not a regular file"),
            ("folder_output", "RE", "the output file is not a regular file"),
            ("fork_bomb", "OK", "ok, 1 tokens"),
            ("linger", "OK", "ok, 1 tokens"),
            ("kill_all", "OK", "ok, 1 tokens"),
            ("processes", "WA", "found 2"),
            ("steal {answer}", "WA", "found unread"),
            ("steal_through_proc", "WA", "found unread"),
            ("overwrite {answer}", "WA", "found 999"),
            ("escape {outside}", "OK", "ok, 1 tokens"),
            ("connect {port}", "OK", "ok, 1 tokens"),
        ]
        if not SANITIZED:
            # The sanitizers' shadow memory would count in every peak.
            cases += [("memory_children 20", "ML", "stopped at the limit of 64 MiB")]
        for attack, verdict, message in cases:
            with self.subTest(attack=attack):
                run = self.judge(attack)
                self.assertEqual(run.verdict, verdict, run.message)
                self.assertIn(message, run.message)
                self.assertLessEqual(run.rss_kb, SMALL.memory_mb * 1024)
                self.assert_no_harm()

    @unittest.skipIf(SANITIZED, "the sanitizers' shadow memory would count in the peak")
    def test_memory_is_stopped_at_the_limit_however_long_the_time_limit(self):
        run = self.judge("memory_steps", judge.Limits(cpu=10, memory_mb=256))
        self.assertEqual(run.verdict, "ML", run.message)
        self.assertLessEqual(run.rss_kb, 256 * 1024)

    def test_signals_reach_neither_judge_nor_runner(self):
        # The runner runs in a session of its own here, so an attack that got
        # out would end it and not the test suite.
        for attack, verdict in [("kill_parent", "OK"), ("kill_group", "RE"),
                                ("kill_all", "OK")]:
            with self.subTest(attack=attack):
                test = os.path.join(self.work.name, "judge.in")
                with open(test, "w") as f:
                    f.write(attack + "\n")
                temp = os.path.join(self.work.name, "temp")
                os.mkdir(temp)
                done = subprocess.run(
                    [sys.executable, os.path.join(ROOT, "tools", "runner.py"), "--build", BUILD,
                     "judge", "--problem", "judge", "--program", HOSTILE, "--input", test,
                     "--answer", self.answer, "--time", "0.5"],
                    capture_output=True, timeout=60, start_new_session=True,
                    env=dict(os.environ, TMPDIR=temp))
                self.assertEqual(done.returncode, 0 if verdict == "OK" else 1,
                                 done.stdout.decode() + done.stderr.decode())
                self.assertEqual(done.stdout.decode().split()[0], verdict, done.stdout)
                self.assertEqual(os.listdir(temp), [], "the judge left files behind")
                os.rmdir(temp)
                self.assert_no_harm()


@unittest.skipUnless(FULL, judge.sandbox())
@unittest.skipIf(SANITIZED, "the sanitizers' shadow memory would count in the peak")
class MeasuredAlone(unittest.TestCase):
    def test_a_small_program_is_measured_small_while_the_judge_holds_300_mib(self):
        held = bytearray(300 << 20)
        for i in range(0, len(held), 4096):
            held[i] = 1
        with tempfile.TemporaryDirectory() as work:
            test = os.path.join(work, "pairs.in")
            with open(test, "w") as f:
                f.write("5 7\n")
            run = judge.execute(os.path.join(BUILD, "bin", "pairs_formula"), "pairs", test,
                                judge.Limits())
        self.assertEqual((run.verdict, run.output), ("OK", b"2"), run.message)
        self.assertLess(run.rss_kb, 20 * 1024)
        del held


class Degraded(unittest.TestCase):
    """Without bubblewrap and control groups the judge says so and keeps
    its verdicts, limits and measurements of the program alone."""

    def setUp(self):
        self.setup = judge._get_setup()
        self.saved = (self.setup.bwrap, self.setup.parents, self.setup.missing)
        self.setup.bwrap, self.setup.parents = None, {}
        self.setup.missing = ["bwrap", "memory", "cpuacct", "pids"]

    def tearDown(self):
        self.setup.bwrap, self.setup.parents, self.setup.missing = self.saved

    def test_verdicts(self):
        self.assertIn("no bubblewrap", judge.sandbox())
        self.assertIn("no process limit", judge.sandbox())
        cases = [
            ("write_output 3", "RE", "output limit exceeded (1 MiB)"),
            ("write_stderr 3", "RE", "standard error limit exceeded (1 MiB)"),
            ("link_output /dev/zero", "RE", "the output file is a symbolic link"),
            ("spin_grandchildren 2", "TL", "s of CPU"),
            ("kill_group", "RE", "SIGTERM"),
        ]
        if not SANITIZED:
            cases.append(("memory_steps", "ML", "MiB resident"))
        with tempfile.TemporaryDirectory() as work:
            test, answer = os.path.join(work, "judge.in"), os.path.join(work, "judge.ans")
            with open(answer, "w") as f:
                f.write("42\n")
            for attack, verdict, message in cases:
                with self.subTest(attack=attack):
                    with open(test, "w") as f:
                        f.write(attack + "\n")
                    run = judge.judge(HOSTILE, "judge", test, answer, CHECKER, SMALL)
                    self.assertEqual(run.verdict, verdict, run.message)
                    self.assertIn(message, run.message)


class Kept(unittest.TestCase):
    def test_the_runner_keeps_only_the_start_of_a_failed_output(self):
        cases = [(None, None), (b"1 0 1\n", b"1 0 1\n"), (b"7" * 400, b"7" * 400),
                 (b"7" * (64 << 20), b"7" * 400 + b"... (67108864 bytes)")]
        for output, kept in cases:
            with self.subTest(size=None if output is None else len(output)):
                self.assertEqual(runner.excerpt(output), kept)


class Status(unittest.TestCase):
    def test_the_sandbox_says_what_it_is(self):
        self.assertTrue(judge.sandbox().startswith("sandbox: "))


if __name__ == "__main__":
    unittest.main(verbosity=2)
