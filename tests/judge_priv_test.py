#!/usr/bin/python3
"""The run guard and the sandbox's privileges: the guard's measures and
limits on a table of programs (CPU time with SIGXCPU ignored, several
children burning CPU, the process limit, memory in memory files, pipes and
several processes, the wall limit, exit statuses and signals, the report
line), the attacks on the machine's privileges (kernel settings, user
namespaces, control groups, keyrings, tracing the guard, root's files) with
the verdict each gets and the harm that must not happen; as root and as the
unprivileged uid 65534. Root with control groups and an ordinary user
without them give the same verdicts and figures within the margins on
package tests. The unified control-group hierarchy (v2), which this
machine may lack, is tested against a fake control-group folder.

Every test runs inside a PID namespace of its own (the file starts itself
again under unshare), so a program the sandbox lets through can end only
this suite's processes. Needs BUILD_DIR (the build folder)."""
import ctypes
import dataclasses
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import unittest
from concurrent.futures import ThreadPoolExecutor
from unittest import mock

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sandbox import judge  # noqa: E402
from sandbox import groups, watch  # noqa: E402
from sandbox import setup as machine  # noqa: E402
from model import timing  # noqa: E402

BUILD = os.path.abspath(os.environ.get("BUILD_DIR", os.path.join(ROOT, "build")))
PROGRAM = os.path.join(BUILD, "tests", "hostile_priv")
SANITIZED = os.environ.get("SANITIZED") == "1"
# The sanitizers' shadow memory counts in every peak: their build gets room.
# They permit processes, as a package may.
SMALL = judge.Limits(cpu=0.5, memory_mb=256 if SANITIZED else 32, output_mb=1, stderr_mb=1,
                     start_processes=True)
ROOT_USER = os.geteuid() == 0
GUARDED = machine.get().bwrap is not None
CONTAINED = "JUDGE_PRIV_CONTAINED"
UNPRIVILEGED = ["setpriv", f"--reuid={judge.SANDBOX_UID}", f"--regid={judge.SANDBOX_UID}",
                "--clear-groups"]


def containment():
    command = ["unshare", "--pid", "--fork", "--kill-child", "--mount-proc"]
    if not ROOT_USER:
        command[1:1] = ["--user", "--map-current-user"]
    return command


def run_program(attack, limits=SMALL):
    with tempfile.TemporaryDirectory() as work:
        os.chmod(work, 0o755)
        test = os.path.join(work, "judge.in")
        with open(test, "w") as f:
            f.write(attack + "\n")
        return judge.execute(PROGRAM, "judge", test, limits)


def as_unprivileged_user(*arguments):
    """This file run again as uid 65534 (in the same PID namespace)."""
    return subprocess.run(UNPRIVILEGED + [sys.executable, os.path.abspath(__file__)] +
                          list(arguments), capture_output=True, timeout=600,
                          env=dict(os.environ, TMPDIR="/tmp", HOME="/tmp"))


MIB_KB = 1024


@unittest.skipUnless(GUARDED, judge.sandbox())
class GuardTable(unittest.TestCase):
    def test_measures_and_limits(self):
        limited = judge.Limits(cpu=0.5, memory_mb=SMALL.memory_mb, output_mb=1, stderr_mb=1,
                               processes=5, start_processes=True)
        many_files = judge.Limits(cpu=0.5, memory_mb=SMALL.memory_mb, output_mb=1, stderr_mb=1,
                                  files=1300)
        cases = [
            # what the program does, its limits, verdict, message, a check of the run
            ("spin_ignoring_sigxcpu", SMALL, "TL", "s of CPU",
             lambda r: r.cpu < 1.0),  # stopped by the guard, not at RLIMIT_CPU's 1 s
            ("spinning_children 3", SMALL, "TL", "s of CPU", lambda r: r.cpu < 1.0),
            ("forks", limited, "OK", "", lambda r: r.output == b"4\n"),  # 5 with the program
            ("sleep", SMALL, "TL", "s of wall time", lambda r: r.cpu < 0.1),
            ("exit 3", SMALL, "RE", "exit status 3", lambda r: True),
            ("signal 15", SMALL, "RE", "killed by SIGTERM (15)", lambda r: True),
            ("signal 9", SMALL, "RE", "killed by SIGKILL (9)", lambda r: True),
            # Measured, never assumed: CPU time and memory of the program.
            ("work 100 20", SMALL, "OK", "", lambda r: r.cpu >= 0.1 and r.rss_kb >= 20 * MIB_KB),
        ]
        if not SANITIZED:
            cases += [
                ("pipes 600", many_files, "ML", "stopped at the limit of 32 MiB",
                 lambda r: r.rss_kb >= 31 * MIB_KB),
                ("resident_children 4 12", SMALL, "ML", "MiB resident",
                 lambda r: r.rss_kb >= 31 * MIB_KB),
                # Four processes of one address space hold its 12 MiB once,
                # one of them holding the program stopped under ptrace.
                ("shared_memory_space 3 12", SMALL, "OK", "",
                 lambda r: 12 * MIB_KB <= r.rss_kb < 16 * MIB_KB),
            ]
        for attack, limits, verdict, message, check in cases:
            with self.subTest(attack=attack):
                run = run_program(attack, limits)
                self.assertEqual(run.verdict, verdict, run.message)
                self.assertIn(message, run.message)
                self.assertTrue(check(run), run)

    def test_the_report_line(self):
        lines = []
        parse = watch.Report.parse

        def recorded(line):
            lines.append(line)
            return parse(line)
        watch.Report.parse = staticmethod(recorded)
        try:
            run_program("work 10 1")
            run_program("signal 15")
        finally:
            watch.Report.parse = staticmethod(parse)
        form = (r"cpu=\d+\.\d{6} wall=\d+\.\d{6} memory_kb=\d+ tasks=\d+ "
                r"status=(exited|signaled):\d+ limit=(none|cpu|wall|memory) "
                r"output=(ok|none|symlink|irregular|links|error:\d+) refused=(none|\S.*)")
        self.assertEqual(len(lines), 2)
        for line in lines:
            self.assertRegex(line, "^" + form + "$")
        self.assertIn("status=exited:0 limit=none output=ok refused=none", lines[0])
        self.assertIn("status=signaled:15 limit=none output=ok refused=none", lines[1])
        called = lines[0].replace("refused=none", "refused=clone() for a new process")
        self.assertEqual(watch.Report.parse(called).refused, "clone() for a new process")
        for bad in ["error=exec: No such file", "cpu=1 wall=1", lines[0] + " extra=1",
                    lines[0].replace(" refused=none", ""), lines[0] + "refused="]:
            with self.assertRaises(ValueError):
                watch.Report.parse(bad)


class GuardEndedByTheMemoryGroup(unittest.TestCase):
    """A run whose guard left no report: the memory group's OOM killer ended
    it after the program (memory the program left in pipes), or the sandbox
    itself failed."""

    class Group:
        def __init__(self, kills):
            self.kills = kills

        def oom_kills(self):
            return self.kills

        def peak_kb(self):
            return 32 * 1024 + 8

        def process_limit_reached(self):
            return False

    def verdict(self, kills):
        watch = mock.Mock(report=None, report_r=5, report_text="", stopped=None, wall=0.2,
                          stderr_tail=b"", input_kb=8, guard_cpu=0.03)
        limits = judge.Limits(memory_mb=32)
        return judge.classify(judge.ending(watch, {"memory": self.Group(kills)}, None, limits),
                              limits)

    def test_an_oom_kill_in_the_group_is_the_memory_limit(self):
        run = self.verdict(kills=2)
        self.assertEqual((run.verdict, run.message, run.rss_kb),
                         ("ML", "32 MiB resident, stopped at the limit of 32 MiB", 32 * 1024))
        self.assertAlmostEqual(run.cpu, 0.03)

    def test_without_one_the_sandbox_failed(self):
        with self.assertRaisesRegex(RuntimeError, "the sandbox failed"):
            self.verdict(kills=0)


class Keyring:
    """A session keyring of the test's own holding one key."""
    KEYCTL_JOIN_SESSION_KEYRING, KEYCTL_READ, KEYCTL_SESSION = 1, 11, -3
    # The numbers of add_key and keyctl.
    CALLS = {"x86_64": (248, 250), "aarch64": (217, 219)}[os.uname().machine]

    def __init__(self):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.libc.syscall.restype = ctypes.c_long
        add_key, keyctl = self.CALLS
        self.libc.syscall(keyctl, self.KEYCTL_JOIN_SESSION_KEYRING, None)
        self.key = self.libc.syscall(add_key, b"user", b"judge", b"secret", 6,
                                     self.KEYCTL_SESSION)

    def read(self, key):
        buffer = ctypes.create_string_buffer(64)
        size = self.libc.syscall(self.CALLS[1], self.KEYCTL_READ, key, buffer, 64)
        return buffer.raw[:size] if size >= 0 else None


def groups_left():
    """Groups an attack made in the machine's hierarchies (it names them
    hostile_priv_group)."""
    return [folder for folder, _, _ in os.walk("/sys/fs/cgroup")
            if os.path.basename(folder) == "hostile_priv_group"]


def host_settings():
    values = {}
    for name in ("kernel/printk_ratelimit_burst", "kernel/core_pattern",
                 "net/ipv4/ip_forward"):
        with open("/proc/sys/" + name) as f:
            values[name] = f.read()
    return values


@unittest.skipUnless(GUARDED, judge.sandbox())
class PrivilegeAttacks(unittest.TestCase):
    def test_attacks(self):
        keyring = Keyring()
        self.assertGreater(keyring.key, 0)
        # attack, what refused it: the kernel (the run answers "refused") or
        # the policy (the run ends, the call named)
        cases = [("sysctl", None), ("user_namespace", "unshare()"), ("control_groups", None),
                 (f"keyrings {keyring.key}", "keyctl()"), ("trace_guard", "ptrace(PTRACE_SEIZE)"),
                 ("root_files", None), ("memfd 100 1", "memfd_create()")]
        settings = host_settings()
        for attack, call in cases:
            with self.subTest(attack=attack):
                run = run_program(attack)
                if call is None:
                    self.assertEqual((run.verdict, run.output), ("OK", b"refused\n"),
                                     run.message)
                else:
                    self.assertEqual((run.verdict, run.message), (
                        "RE", f"the program called {call}, which the judge does not allow"))
                self.assertEqual(host_settings(), settings, "a kernel setting changed")
                self.assertEqual(groups_left(), [], "a group was left")
                self.assertEqual(keyring.read(keyring.key), b"secret", "the key changed")

    def test_the_run_is_an_unprivileged_user_of_the_machine(self):
        seen = []

        def look():
            while not seen and watching:
                for pid in filter(str.isdigit, os.listdir("/proc")):
                    try:
                        with open(f"/proc/{pid}/cmdline", "rb") as f:
                            if not f.read().startswith(b"/judge/hostile_priv\0"):
                                continue
                        with open(f"/proc/{pid}/status") as f:
                            status = dict(line.split(":", 1) for line in f)
                    except OSError:
                        continue
                    seen.append((status["Uid"].split(), status["Gid"].split(),
                                 status["Groups"].split(), status["CapEff"].strip()))
        watching = True
        thread = threading.Thread(target=look)
        thread.start()
        try:
            run_program("sleep")
        finally:
            watching = False
            thread.join()
        self.assertTrue(seen, "the run was never seen")
        uid = str(judge.SANDBOX_UID) if ROOT_USER else str(os.geteuid())
        users, groups, supplementary, capabilities = seen[0]
        self.assertEqual(set(users), {uid})
        if ROOT_USER:
            self.assertEqual(set(groups), {uid})
            self.assertEqual(supplementary, [])
        self.assertEqual(int(capabilities, 16), 0)


@unittest.skipUnless(GUARDED and ROOT_USER, "needs root to become the unprivileged user")
class AsAnOrdinaryUser(unittest.TestCase):
    def test_the_tables_pass_as_uid_65534(self):
        done = as_unprivileged_user("GuardTable", "PrivilegeAttacks")
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace")[-3000:])
        self.assertNotIn(b"skipped", done.stderr)


def judged(binary, problem, test, limits):
    run = judge.execute(binary, problem, test, judge.Limits(**limits))
    return run.verdict, run.cpu, run.rss_kb


ROUNDS = 9


@unittest.skipUnless(GUARDED and ROOT_USER, "needs root to become the unprivileged user")
@unittest.skipIf(SANITIZED, "the sanitizers' build is no measure of the programs")
class SameFiguresForEveryUser(unittest.TestCase):
    """Root with control groups and uid 65534 without: the same verdicts,
    CPU times both measured, peaks within 10% (or 2 MiB). The runs
    of both alternate and their medians are compared, so that what else the
    machine runs weighs on both alike."""

    def test_package_tests(self):
        import prepared
        streams = []  # per problem: (the run's arguments, rounds)
        for p in prepared.ready():
            runs = []
            tests = sorted(p.tests, key=lambda t: os.path.getsize(p.input_path(t)))
            for t in tests[-2:]:
                runs.append(((p.binary(p.main), p.name, p.input_path(t),
                              dataclasses.asdict(p.limits)), ROUNDS))
            # Every other program on the largest test, where the wrong and
            # limited ones fail: runs that end by a signal before the guard
            # looks, held to the same figures, under the package's own limits
            # as the matrix judges them.
            for prog in p.built_programs()[1:]:
                runs.append(((p.binary(prog), p.name, p.input_path(tests[-1]),
                              dataclasses.asdict(p.limits)), 3))
            streams.append(runs)
        # Each problem's runs alternate in a stream of their own, the
        # problems' streams side by side.
        with ThreadPoolExecutor(len(streams)) as pool:
            measured = [m for ms in pool.map(self.measure, streams) for m in ms]
        self.compare_all(measured)

    def test_pages_of_files_the_run_read(self):
        # The program reads its own file, 16 MiB longer than the program,
        # after the file's pages have left the page cache: a memory group
        # is charged for them, the guard's own sums never count them.
        with tempfile.TemporaryDirectory() as work:
            os.chmod(work, 0o755)
            program = os.path.join(work, "hostile_priv")
            with open(PROGRAM, "rb") as f, open(program, "wb") as out:
                out.write(f.read())
                out.write(b"\1" * (16 << 20))
            os.chmod(program, 0o755)
            test = os.path.join(work, "judge.in")
            with open(test, "w") as f:
                f.write("read_self\n")

            def evict():
                fd = os.open(program, os.O_RDONLY)
                os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
                os.close(fd)
            self.compare_all(self.measure([((program, "judge", test, dataclasses.asdict(SMALL)),
                                            3)], before_each=evict))

    def measure(self, runs, before_each=lambda: None):
        """Each run (its arguments, rounds) judged by root and by uid 65534
        in turn: [(its arguments, root's runs, the user's runs)]."""
        user = subprocess.Popen(UNPRIVILEGED + [sys.executable, os.path.abspath(__file__),
                                                "--serve"],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                env=dict(os.environ, TMPDIR="/tmp", HOME="/tmp"))
        measured = []
        try:
            started = user.stdout.readline()
            if "no memory control group" not in started:
                raise AssertionError(f"the user's judge started with {started!r}")
            for pair, rounds in runs:
                root_runs, user_runs = [], []
                for _ in range(rounds):
                    before_each()
                    root_runs.append(judged(*pair))
                    before_each()
                    user.stdin.write(json.dumps(pair) + "\n")
                    user.stdin.flush()
                    user_runs.append(tuple(json.loads(user.stdout.readline())))
                measured.append((pair, root_runs, user_runs))
        finally:
            user.stdin.close()
            user.wait(timeout=60)
        return measured

    def compare_all(self, measured):
        for pair, root_runs, user_runs in measured:
            with self.subTest(program=os.path.basename(pair[0]),
                              test=os.path.basename(pair[2])):
                self.compare(root_runs, user_runs, pair[3]["cpu"])

    def compare(self, root_runs, user_runs, time_limit):
        verdicts = {r[0] for r in root_runs + user_runs}
        # A run within the timing margin of its limit is OK or TL as the
        # machine's load has it, for either user alike.
        near = all(time_limit / timing.MARGIN <= r[1] for r in root_runs + user_runs)
        if not (near and verdicts == {"OK", "TL"}):
            self.assertEqual(len(verdicts), 1, f"verdicts differ: {root_runs} {user_runs}")
        # CPU time is a measurement of a shared machine: the test holds both
        # users to the same order of magnitude (no figure shown that was not
        # measured); how close they come is for the benchmark to say.
        a = statistics.median(r[1] for r in root_runs)
        b = statistics.median(r[1] for r in user_runs)
        if max(a, b) >= 0.05:
            self.assertLessEqual(max(a, b), 3 * min(a, b),
                                 f"CPU time: root {a:.3f} s, user {b:.3f} s")
        a = statistics.median(r[2] for r in root_runs)
        b = statistics.median(r[2] for r in user_runs)
        self.assertLessEqual(abs(a - b), max(2048, 0.1 * max(a, b)),
                             f"peak: root {a} KiB, user {b} KiB")


class UnifiedControlGroups(unittest.TestCase):
    """The v2 path against a fake control-group folder: the judge's groups
    go below the nearest group at or above its own that hands both
    controllers down, their limits and figures in the v2 files."""

    def test_a_fake_unified_hierarchy(self):
        with tempfile.TemporaryDirectory() as fake:
            top = os.path.join(fake, "cgroup")
            own = os.path.join(top, "service", "leaf")
            os.makedirs(own)
            for folder, handed in ((top, "cpu memory pids"), (os.path.dirname(own), "cpu"),
                                   (own, "")):
                with open(os.path.join(folder, "cgroup.subtree_control"), "w") as f:
                    f.write(handed + "\n")
            mountinfo = os.path.join(fake, "mountinfo")
            with open(mountinfo, "w") as f:
                f.write(f"30 25 0:26 / {top} rw,nosuid - cgroup2 cgroup2 rw\n")
            cgroup = os.path.join(fake, "cgroup.own")
            with open(cgroup, "w") as f:
                f.write("0::/service/leaf\n")
            parents = groups.parents(mountinfo, cgroup)
            self.assertEqual(parents, {"memory": (top, 2), "pids": (top, 2)})

            group = groups.Group(top, "judge-run.test", 2)
            group.limit_memory(64 << 20)
            group.limit_processes(17)
            self.assertEqual(group.read("memory.max"), str(64 << 20))
            self.assertEqual(group.read("pids.max"), "17")
            group.write("memory.peak", "5242880\n")
            group.write("memory.events", "low 0\nhigh 0\nmax 4\noom 1\noom_kill 1\n")
            group.write("pids.events", "max 0\n")
            self.assertEqual((group.peak_kb(), group.oom_kills(),
                              group.process_limit_reached()), (5120, 1, False))
            group.write("pids.events", "max 3\n")
            self.assertTrue(group.process_limit_reached())

            # A hierarchy that hands nothing down gives no group at all.
            with open(os.path.join(top, "cgroup.subtree_control"), "w") as f:
                f.write("cpu\n")
            self.assertEqual(groups.parents(mountinfo, cgroup), {})


def serve():
    """Judges each run asked for on standard input, one JSON line each."""
    print(judge.sandbox(), flush=True)
    for line in sys.stdin:
        print(json.dumps(judged(*json.loads(line))), flush=True)
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--serve"]:
        sys.exit(serve())
    if not os.environ.get(CONTAINED):
        done = subprocess.run(containment() + [sys.executable, os.path.abspath(__file__)] +
                              sys.argv[1:], env=dict(os.environ, **{CONTAINED: "1"}))
        sys.exit(done.returncode)
    unittest.main(verbosity=2)
