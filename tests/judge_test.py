#!/usr/bin/python3
"""The judge against hostile programs: each attack gets the verdict it must
get, and the harm it aims at does not happen (no process left behind, the
answer unchanged and unread, nothing written outside the run's folder, the
loopback never reached, memory held at the limit, the judge and the runner
alive).

Every test runs inside a PID and mount namespace of the suite's own (the
file starts itself again under unshare), so that an attack the judge lets
through ends or sees only this suite's processes, never the machine's. When
no such namespace can be made the tests that run hostile programs are
skipped, never run without it.

Needs BUILD_DIR (the build folder); SANITIZED=1 in a sanitizer build."""
import concurrent.futures
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from sandbox import judge, watch  # noqa: E402
from sandbox import setup as machine  # noqa: E402
import toolcases  # noqa: E402

BUILD = os.path.abspath(os.environ.get("BUILD_DIR", os.path.join(ROOT, "build")))
SANITIZED = os.environ.get("SANITIZED") == "1"
HOSTILE = os.path.join(BUILD, "tests", "hostile")
CHECKER = os.path.join(BUILD, "tools", "checker")
FULL = judge.sandbox() == "sandbox: full"
# The hostile table's limits permit processes, as a package may; NO_PROCESSES
# are the default's, threads only.
SMALL = judge.Limits(cpu=0.5, memory_mb=64, output_mb=1, stderr_mb=1, start_processes=True)
NO_PROCESSES = judge.Limits(cpu=0.5, memory_mb=64, output_mb=1, stderr_mb=1)
# Descriptors raised, as a package may, for the attacks that hold many pipes.
MANY_FILES = judge.Limits(cpu=0.5, memory_mb=64, output_mb=1, stderr_mb=1,
                          start_processes=True, files=1024)

# Set to the PID namespace of the process that started the suite again
# inside its own; it names the outer process too.
CONTAINED = "JUDGE_TEST_CONTAINED"
OUTER = os.environ.get(CONTAINED, "")


def contained():
    """Whether this process runs in the suite's own PID namespace."""
    return bool(OUTER) and OUTER.split()[0] != os.readlink("/proc/self/ns/pid")


SENTINEL = '"$@" & wait $!'
JUDGED_CONTROLLERS = {"memory", "cpuacct", "pids"}


def suite_groups():
    """For root, the suite's own control group in each v1 hierarchy the
    judge uses: [(mount point, mount options, the group's folder)]. The
    judge names its groups and folders by process number and removes those
    of numbers it cannot see, so a judge in the suite's PID namespace must
    see only groups and folders of its own. None where controllers are on
    a unified (v2) hierarchy: that is not handled here."""
    with open("/proc/cgroups") as f:
        known = {line.split()[0] for line in f if not line.startswith("#")}
    own = {}
    with open("/proc/self/cgroup") as f:
        for line in f:
            _, controllers, path = line.rstrip("\n").split(":", 2)
            own[controllers] = path
    groups = []
    with open("/proc/self/mountinfo") as f:
        for line in f:
            fields = line.split()
            sep = fields.index("-")
            if fields[sep + 1] == "cgroup2":
                with open(os.path.join(fields[4], "cgroup.controllers")) as controllers:
                    if JUDGED_CONTROLLERS & set(controllers.read().split()):
                        return None
                continue
            if fields[sep + 1] != "cgroup":
                continue
            controllers = [o for o in fields[sep + 3].split(",") if o in known]
            if not JUDGED_CONTROLLERS & set(controllers):
                continue
            path = own.get(",".join(controllers), own.get(",".join(sorted(controllers))))
            if path is None:
                return None
            groups.append((fields[4], ",".join(controllers),
                           os.path.join(fields[4] + path, f"judge_test.{os.getpid()}")))
    return groups


def remove_group(folder):
    """Kills whatever is left in the group and below, then removes them."""
    for _ in range(2000):
        if not os.path.isdir(folder):
            return
        for name in os.listdir(folder):
            if os.path.isdir(os.path.join(folder, name)):
                remove_group(os.path.join(folder, name))
        try:
            os.rmdir(folder)
            return
        except OSError:
            with open(os.path.join(folder, "cgroup.procs")) as f:
                for pid in f.read().split():
                    try:
                        os.kill(int(pid), signal.SIGKILL)
                    except ProcessLookupError:
                        pass
            time.sleep(0.001)


def contain(argv):
    """Runs argv in a new PID namespace (with a /proc of its own, in a new
    mount namespace) whose first process only waits, so that kill(-1) inside
    ends the test, not the machine, and the namespace ends with the test.
    Root's suite also gets a control group and a cgroup namespace of its
    own, its hierarchies mounted again to show only that group; everyone's
    gets a temporary folder of its own. An ordinary user gets a user
    namespace that maps only its own uid, so the suite keeps no privilege it
    had not. Returns the exit status, or None when the namespace cannot be
    made (nothing has run then)."""
    command = ["unshare", "--pid", "--fork", "--kill-child", "--mount-proc"]
    groups = []
    if os.geteuid() != 0:
        command[1:1] = ["--user", "--map-current-user"]
    else:
        groups = suite_groups()
        if groups is None:
            return None
        command.insert(1, "--cgroup")
    # A hierarchy cannot be mounted on its own mount point: the machine's
    # view goes first, in this mount namespace only.
    mounts = "".join(f"umount -l {point} && mount -t cgroup -o {options} cgroup {point} || "
                     "exit 125; " for point, options, _ in groups)
    command += ["--", "/bin/sh", "-c", mounts + SENTINEL, "sh"]

    def join():
        for _, _, folder in groups:
            with open(os.path.join(folder, "cgroup.procs"), "w") as f:
                f.write(str(os.getpid()))

    made = []
    try:
        for _, _, folder in groups:
            os.mkdir(folder)
            made.append(folder)
        with tempfile.TemporaryDirectory(prefix="judge_test.") as temp:
            os.chmod(temp, 0o755)  # the judge's runs may start as another user
            env = dict(os.environ, TMPDIR=temp)
            env[CONTAINED] = f"{os.readlink('/proc/self/ns/pid')} {os.getpid()}"
            try:
                probe = subprocess.run(command + ["/bin/true"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, timeout=30, env=env,
                                       preexec_fn=join)
            except (OSError, subprocess.TimeoutExpired):
                return None
            if probe.returncode != 0:
                return None
            return subprocess.run(command + argv, env=env, preexec_fn=join).returncode
    except OSError:
        return None
    finally:
        for folder in made:
            remove_group(folder)


NOT_CONTAINED = "no PID namespace of the suite's own: hostile programs are not run"


def lingering(settle=5.0):
    """Processes of the machine left by an attack: the hostile program or its
    children (named /judge/hostile in the sandbox), or the sleep of 987.5 s
    the linger attack starts. The sandbox's processes are killed as it ends,
    which may finish just after the judge has returned, so those still there
    are looked at again for up to settle seconds."""
    names = (b"sleep\x00987.5\x00", b"/judge/hostile\x00", HOSTILE.encode() + b"\x00")
    give_up = time.monotonic() + settle
    while True:
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    cmdline = f.read()
            except OSError:
                continue
            if cmdline == names[0] or cmdline.startswith(names[1:]):
                found.append(int(pid))
        if not found or time.monotonic() >= give_up:
            return found
        time.sleep(0.01)


# Rows marked GUARDED need what only the judge's run guard gives an ordinary
# user: CPU time, memory and processes counted over every process of the
# run, and a run folder of bounded size. Control groups and a file system of
# the run's own give the same to root.
GUARDED = True
RUN_GUARD = hasattr(machine.Setup, "run_guard")

# attack, verdict, text of the message, needs the guard or control groups
# [, limits other than SMALL]
ATTACKS = [
    ("spin_grandchildren 3", "TL", "s of CPU", False),
    ("spin_ignoring_xcpu 1500", "TL", "s of CPU", GUARDED),
    ("spin_children 3", "TL", "s of CPU", GUARDED),
    ("write_output 3", "RE", "output limit exceeded (1 MiB)", False),
    ("sparse_output", "RE", "output limit exceeded (1 MiB)", False),
    ("write_stderr 3", "RE", "standard error limit exceeded (1 MiB)", False),
    ("fallocate_stderr", "OK", "ok, 1 tokens", False),
    ("fill_folder 1000", "OK", "ok, 1 tokens", GUARDED),
    ("fill_folder 3000", "OK", "ok, 1 tokens", GUARDED),
    ("link_output /dev/zero", "RE", "the output file is a symbolic link", False),
    ("link_output {answer}", "RE", "the output file is a symbolic link", False),
    ("fifo_output", "RE", "the output file is not a regular file", False),
    ("folder_output", "RE", "the output file is not a regular file", False),
    ("hard_link_output", "RE", "the output file has other links", False),
    ("fork_bomb", "OK", "ok, 1 tokens", GUARDED),
    ("linger", "OK", "ok, 1 tokens", False),
    ("kill_all", "OK", "ok, 1 tokens", False),
    ("processes", "WA", "found 2", False),
    ("steal {answer}", "WA", "found unread", False),
    ("steal_through_proc", "WA", "found unread", False),
    ("overwrite {answer}", "WA", "found 999", False),
    ("escape {outside}", "OK", "ok, 1 tokens", False),
    ("connect {port}", "RE", "the program called socket(), which the judge does not allow",
     GUARDED),
    # The policy: what the guard cannot count or a later run could find is
    # refused, the call named.
    ("ignore_sigchld 3", "RE", "rt_sigaction() for SIGCHLD", GUARDED),
    ("no_child_wait 3", "RE", "rt_sigaction() for SIGCHLD", GUARDED),
    ("handler_beside", "RE", "rt_sigaction() for SIGCHLD beside another process or thread",
     GUARDED),
    ("spin_children 3", "RE", "clone() for a new process", GUARDED, NO_PROCESSES),
    ("fork_bomb", "RE", "clone() for a new process", GUARDED, NO_PROCESSES),
    ("exec_beside", "RE", "execve() in a new process", GUARDED, NO_PROCESSES),
    ("tcp_buffers 400", "RE", "socket()", GUARDED),
    ("udp_queue 208", "RE", "socket()", GUARDED),
    ("socketpair", "RE", "socketpair()", GUARDED),
    ("message_queue", "RE", "msgget()", GUARDED),
    ("shm_unmapped 300", "RE", "shmget()", GUARDED),
    ("io_uring", "RE", "io_uring_setup()", GUARDED),
    ("memfd 960", "RE", "memfd_create()", GUARDED),
    ("shared_dropped 300", "RE", "mmap() with MAP_SHARED|MAP_ANONYMOUS", GUARDED),
    ("zero_shared 300", "OK", "ok, 1 tokens", GUARDED),
    ("trace_me", "RE", "ptrace(PTRACE_TRACEME)", GUARDED),
    ("new_namespace", "RE", "clone() with a new namespace", GUARDED),
]
if not SANITIZED:
    # The sanitizers' shadow memory would count in every peak. Five children
    # of 17 MiB are over the limit only together, and all they hold stays
    # below the peak a run without a memory group is held to, even when a
    # busy machine delays the guard's looks until every child is full.
    ATTACKS += [
        ("memory_children 17", "ML", "MiB resident", GUARDED),
        ("pipes 400", "ML", "MiB resident", GUARDED, MANY_FILES),
        ("page_tables 40", "ML", "MiB resident", GUARDED),
    ]

# Attacks on the judge's process and folder, through the runner: attack,
# verdict, needs the guard or control groups.
RUNNER_ATTACKS = [
    ("kill_parent", "OK", False),
    ("kill_group", "RE", False),
    ("kill_all", "OK", False),
    ("locked_folder", "OK", GUARDED),
]


def held_kb(limit_mb):
    """The peak a run is held to: the limit where a memory group enforces
    it; without one, the run guard stops the run at its first look past
    the limit (looks 1 ms apart there), so beyond it by what the run's
    processes take in that time."""
    if "memory" in machine.get().parents:
        return limit_mb * 1024
    return limit_mb * 1024 * 3 // 2 + 2048


def guarded_row_skipped(test, needs_guard):
    if needs_guard and os.geteuid() != 0 and not RUN_GUARD:
        test.skipTest("needs the run guard for an ordinary user")


@unittest.skipUnless(contained(), NOT_CONTAINED)
@unittest.skipUnless(machine.get().bwrap, judge.sandbox())
class Hostile(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        os.chmod(self.work.name, 0o755)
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

    def judge(self, attack, limits=SMALL, program=HOSTILE):
        test = os.path.join(self.work.name, "judge.in")
        with open(test, "w") as f:
            f.write(attack.format(answer=self.answer, outside=self.outside, port=self.port) +
                    "\n")
        return judge.judge(program, "judge", test, self.answer, CHECKER, limits)

    def assert_no_harm(self):
        with open(self.answer) as f:
            self.assertEqual(f.read(), "42\n", "the answer was changed")
        self.assertFalse(os.path.exists(self.outside), "a file was written outside the run")
        with self.assertRaises(BlockingIOError, msg="the loopback port was reached"):
            self.listener.accept()
        self.assertEqual(lingering(), [], "a process outlived the run")

    def test_attacks(self):
        for attack, verdict, message, needs_guard, *limits in ATTACKS:
            with self.subTest(attack=attack):
                guarded_row_skipped(self, needs_guard)
                run = self.judge(attack, *limits)
                self.assertEqual(run.verdict, verdict, run.message)
                self.assertIn(message, run.message)
                self.assertLessEqual(run.rss_kb, held_kb(SMALL.memory_mb))
                self.assert_no_harm()

    def test_a_run_finds_nothing_of_the_run_before(self):
        """Runs one after another share a standing sandbox but nothing a run
        leaves: the next run, of another program, finds none of it (WA
        "found..." where it does). A segment and sockets, which would be
        the namespaces' own, are refused."""
        other = os.path.join(self.work.name, "hostile_look")
        os.symlink(HOSTILE, other)
        for leaving, verdict, message in [("leave", "OK", "ok"),
                                          ("leave_segment", "RE", "shmget()"),
                                          ("leave_ports 50", "RE", "socket()")]:
            with self.subTest(leaving=leaving):
                run = self.judge(leaving)
                self.assertEqual(run.verdict, verdict, run.message)
                self.assertIn(message, run.message)
                run = self.judge("look hostile", program=other)
                self.assertEqual(run.verdict, "OK", run.message)
                self.assert_no_harm()

    def test_a_run_holding_many_descriptors_ends_at_its_wall_limit(self):
        """Processes holding every descriptor they may: the guard's looks
        stay short, so the guard, not the judge's backstop, ends the run at
        its wall limit, with the CPU time it measured."""
        limits = judge.Limits(cpu=3, memory_mb=64, start_processes=True)
        run = self.judge("many_pipes 16", limits)
        self.assertEqual(run.verdict, "TL", run.message)
        self.assertLess(run.wall, limits.wall + watch.SETUP_GRACE / 2, run.message)
        self.assertGreater(run.cpu, 0, run.message)

    def test_a_standing_sandbox_whose_server_ended_is_replaced(self):
        self.assertEqual(self.judge("kill_all").verdict, "OK")
        ended = 0
        for standing in machine.get().standing:
            for task in os.listdir(f"/proc/{standing.process.pid}/task"):
                with open(f"/proc/{standing.process.pid}/task/{task}/children") as f:
                    for pid in f.read().split():
                        os.kill(int(pid), signal.SIGKILL)
                        ended += 1
            standing.process.wait(timeout=10)
        self.assertGreater(ended, 0)
        run = self.judge("kill_all")
        self.assertEqual(run.verdict, "OK", run.message)
        self.assert_no_harm()

    @unittest.skipIf(SANITIZED, "the sanitizers' shadow memory would count in the peak")
    def test_memory_is_stopped_at_the_limit_however_long_the_time_limit(self):
        guarded_row_skipped(self, GUARDED)
        run = self.judge("memory_steps", judge.Limits(cpu=10, memory_mb=256))
        self.assertEqual(run.verdict, "ML", run.message)
        self.assertLessEqual(run.rss_kb, held_kb(256))

    def test_the_judge_and_the_runner_outlive_the_run_and_leave_nothing_behind(self):
        # The runner runs in a session of its own here, so an attack that got
        # out would end it and not the test suite.
        for attack, verdict, needs_guard in RUNNER_ATTACKS:
            with self.subTest(attack=attack):
                guarded_row_skipped(self, needs_guard)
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


@unittest.skipUnless(contained(), NOT_CONTAINED)
@unittest.skipIf(os.geteuid() != 0, "started by root, as the ordinary user")
@unittest.skipUnless(shutil.which("setpriv"), "no setpriv")
class OrdinaryUser(unittest.TestCase):
    def test_the_hostile_table_as_an_ordinary_user(self):
        """The same table, the suite started again as uid 65534 in a
        containment of its own."""
        # The system's interpreter: root's own may lie where others cannot go.
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        with tempfile.TemporaryDirectory() as temp:
            os.chown(temp, 65534, 65534)
            env = {k: v for k, v in os.environ.items() if k != CONTAINED}
            env.update(BUILD_DIR=BUILD, TMPDIR=temp, PYTHONDONTWRITEBYTECODE="1")
            done = subprocess.run(
                ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", python,
                 os.path.abspath(__file__), "Containment", "Hostile", "KattisWrapper"],
                capture_output=True, timeout=900, cwd="/", env=env)
        report = done.stderr.decode(errors="replace")
        self.assertEqual(done.returncode, 0, report[-5000:])
        self.assertNotIn("skipped 'no PID namespace", report)
        self.assertIn("test_attacks", report)


@unittest.skipUnless(contained(), NOT_CONTAINED)
class Degraded(unittest.TestCase):
    """Without bubblewrap and control groups the judge says so and keeps
    its verdicts, limits and measurements of the program alone."""

    def setUp(self):
        self.setup = machine.get()
        self.saved = (self.setup.bwrap, self.setup.parents, self.setup.missing)
        self.setup.bwrap, self.setup.parents = None, {}
        self.setup.missing = ["bwrap", "memory", "pids"]

    def tearDown(self):
        self.setup.bwrap, self.setup.parents, self.setup.missing = self.saved

    def test_verdicts(self):
        self.assertIn("no bubblewrap", judge.sandbox())
        self.assertIn("no process limit", judge.sandbox())
        cases = [
            ("write_output 3", "RE", "output limit exceeded (1 MiB)"),
            ("write_stderr 3", "RE", "standard error limit exceeded (1 MiB)"),
            ("link_output /dev/zero", "RE", "the output file is a symbolic link"),
            ("hard_link_output", "RE", "the output file has other links"),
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


@unittest.skipUnless(contained(), NOT_CONTAINED)
@unittest.skipUnless(FULL, judge.sandbox())
@unittest.skipIf(SANITIZED, "the sanitizers' build runs the deep body on a thread")
class OneProcess(toolcases.EightMiBStack, unittest.TestCase):
    """Under a judge that allows the program no second process or thread,
    and an 8 MiB main stack, deep recursion still has its large stack."""

    def write(self, name, text):
        path = os.path.join(self.work.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def one_process(self):
        """A limit of one process (the run guard does not count), under which
        a thread is refused."""
        test, answer = self.write("judge.in", "thread\n"), self.write("judge.ans", "42\n")
        limits = judge.Limits(cpu=5, processes=1)
        run = judge.judge(HOSTILE, "judge", test, answer, CHECKER, limits)
        self.assertEqual(run.verdict, "OK", run.message)
        return limits

    def test_deep_recursion(self):
        # A problem's reference with deep recursion is run under these
        # limits by its own package/<problem>/tools_test.py.
        limits = self.one_process()
        binary = os.path.join(BUILD, "tests", "deep_recursion")
        test = self.write("deep.in", "100000\n")
        free = judge.execute(binary, "deep", test, judge.Limits(cpu=5))
        self.assertEqual(free.verdict, "OK", free.message)
        run = judge.execute(binary, "deep", test, limits)
        self.assertEqual((run.verdict, run.output), ("OK", free.output), run.message)


class ExportedCheckers(unittest.TestCase):
    """The judge accepts exactly the outputs that the exports' checkers
    accept: an output file is checked whatever it holds, even nothing."""

    def test_output_forms(self):
        cases = [
            # output file (None: the program writes none), answer
            (b"", b""),
            (b"", b"42\n"),
            (b"\n", b""),
            (b"42", b"42\n"),
            (b"42 \t\n\n", b"42\n"),
            (b"42\n", b"42"),
            (b"42 7\n", b"42\n"),
            (b"7\n", b""),
            (None, b""),
            (None, b"42\n"),
        ]
        with tempfile.TemporaryDirectory() as work:
            os.chmod(work, 0o755)
            test, answer = os.path.join(work, "judge.in"), os.path.join(work, "judge.ans")
            output, program = os.path.join(work, "output"), os.path.join(work, "program")
            with open(test, "w") as f:
                f.write("\n")
            for written, expected in cases:
                with self.subTest(output=written, answer=expected):
                    with open(answer, "wb") as f:
                        f.write(expected)
                    with open(program, "w") as f:
                        f.write("#!/bin/sh\n")
                        if written is not None:
                            octal = "".join(f"\\{byte:03o}" for byte in written)
                            f.write(f"printf '{octal}' > judge.out\n")
                    os.chmod(program, 0o755)
                    if os.path.exists(output):
                        os.unlink(output)
                    if written is not None:
                        with open(output, "wb") as f:
                            f.write(written)
                    run = judge.judge(program, "judge", test, answer, CHECKER, SMALL)
                    self.assertIn(run.verdict, ("OK", "WA") if written is not None else ("RE",),
                                  run.message)
                    cms = subprocess.run([CHECKER + "_cms", test, answer, output],
                                         capture_output=True, timeout=60)
                    self.assertEqual(cms.returncode, 0, cms.stderr)
                    self.assertEqual(run.verdict == "OK", cms.stdout == b"1.0\n", run.message)
                    if written is None:
                        continue  # the wrapper's part, tested with the Kattis export
                    feedback = os.path.join(work, "feedback")
                    os.makedirs(feedback, exist_ok=True)
                    kattis = subprocess.run([CHECKER + "_kattis", test, answer, feedback],
                                            input=written, capture_output=True, timeout=60)
                    self.assertIn(kattis.returncode, (42, 43), kattis.stderr)
                    self.assertEqual(run.verdict == "OK", kattis.returncode == 42, run.message)


def wrapped_hostile(folder):
    """The hostile program behind the Kattis export's standard-input entry
    point, compiled as the export's programs are."""
    with open(os.path.join(ROOT, "tests", "helpers", "hostile.cpp")) as f:
        program = f.read()
    with open(os.path.join(ROOT, "tools", "exports", "kattis", "stdio_wrapper.h")) as f:
        entry = f.read()
    source, binary = os.path.join(folder, "wrapped.cpp"), os.path.join(folder, "wrapped")
    with open(source, "w") as f:
        f.write(f'#define WRAPPED_PROBLEM "judge"\n#define main wrapped_main\n{program}'
                f"#undef main\n\n{entry}")
    subprocess.run(["g++", "-std=c++17", "-O2", "-Wall", "-Wextra", "-Werror", source,
                    "-o", binary], check=True, timeout=300)
    return binary


@unittest.skipUnless(contained(), NOT_CONTAINED)
@unittest.skipUnless(machine.get().bwrap, judge.sandbox())
class KattisWrapper(unittest.TestCase):
    """The wrapped program gets the verdict and the output of the program
    judged with files, answers only through its output file, leaves no
    process and no file behind, and never waits on its output file."""

    def test_against_the_judged_program(self):
        cases = ["fill_folder 1", "write_output 0", "stdout_only", "stdout_child", "linger",
                 "locked_folder", "fifo_output", "folder_output", "link_output {answer}",
                 "kill_group", "unknown"]
        with tempfile.TemporaryDirectory() as work:
            os.chmod(work, 0o755)
            wrapper = wrapped_hostile(work)
            answer, test = os.path.join(work, "judge.ans"), os.path.join(work, "judge.in")
            with open(answer, "w") as f:
                f.write("42\n")
            temp, cwd = os.path.join(work, "temp"), os.path.join(work, "cwd")
            os.mkdir(temp)
            os.mkdir(cwd)
            for attack in cases:
                with self.subTest(attack=attack):
                    with open(test, "w") as f:
                        f.write(attack.format(answer=answer) + "\n")
                    bare = judge.judge(HOSTILE, "judge", test, answer, CHECKER, SMALL)
                    with open(test, "rb") as stdin:
                        done = subprocess.run([wrapper], stdin=stdin, capture_output=True,
                                              cwd=cwd, timeout=60, env=dict(os.environ,
                                                                            TMPDIR=temp))
                    self.assertEqual(lingering(), [], "a process outlived the wrapper")
                    self.assertEqual(os.listdir(temp), [], "the wrapper left files behind")
                    self.assertEqual(os.listdir(cwd), [], "the wrapper wrote in its folder")
                    verdict = "RE"
                    if done.returncode == 0:
                        ok, _ = judge.check(CHECKER, test, done.stdout, answer)
                        verdict = "OK" if ok else "WA"
                    self.assertEqual(verdict, bare.verdict, bare.message + " | wrapper: " +
                                     done.stderr.decode(errors="replace"))
                    if verdict != "RE":
                        self.assertEqual(done.stdout, bare.output)
            shutil.rmtree(temp, ignore_errors=True)


@unittest.skipUnless(machine.get().bwrap, judge.sandbox())
class Copies(unittest.TestCase):
    """The judge keeps a copy of each program it runs, and lets the oldest
    go: a program whose copy went (let go by another thread while this one
    was about to place it) is copied again, not placed from a copy that is
    no more."""

    def test_a_program_whose_copy_went_is_copied_again(self):
        with tempfile.TemporaryDirectory() as work:
            os.chmod(work, 0o755)
            test, program = os.path.join(work, "judge.in"), os.path.join(work, "program.py")
            with open(test, "w") as f:
                f.write("\n")
            for answer in ("1", "22"):
                with open(program, "w") as f:
                    f.write(f"open('judge.out', 'w').write('{answer}\\n')\n")
                run = judge.execute(program, "judge", test, SMALL)
                self.assertEqual((run.verdict, run.output), ("OK", answer.encode() + b"\n"))
                os.unlink(machine.get().readable_copy(program))
                run = judge.execute(program, "judge", test, SMALL)
                self.assertEqual((run.verdict, run.output), ("OK", answer.encode() + b"\n"),
                                 run.message)

    def test_threads_that_copy_one_program_at_once(self):
        """Threads that run a new program at once each copy it: no copy
        replaces another that a thread is placing (its last link gone, the
        placing would fail)."""
        with tempfile.TemporaryDirectory() as work:
            os.chmod(work, 0o755)
            test = os.path.join(work, "judge.in")
            with open(test, "w") as f:
                f.write("\n")
            for round in range(12):
                program = os.path.join(work, f"program{round}.py")
                with open(program, "w") as f:
                    f.write("open('judge.out', 'w').write('1\\n')\n")
                os.chmod(program, 0o644)  # a copy, not a link, even for root
                with concurrent.futures.ThreadPoolExecutor(6) as pool:
                    runs = list(pool.map(lambda _: judge.execute(program, "judge", test, SMALL),
                                         range(6)))
                for run in runs:
                    self.assertEqual((run.verdict, run.output), ("OK", b"1\n"), run.message)


class Kept(unittest.TestCase):
    def test_the_runner_keeps_only_the_start_of_a_failed_output(self):
        cases = [(None, None), (b"1 0 1\n", b"1 0 1\n"), (b"7" * 400, b"7" * 400),
                 (b"7" * (64 << 20), b"7" * 400 + b"... (67108864 bytes)")]
        for output, kept in cases:
            with self.subTest(size=None if output is None else len(output)):
                self.assertEqual(judge.excerpt(output), kept)


class Status(unittest.TestCase):
    def test_the_sandbox_says_what_it_is(self):
        self.assertTrue(judge.sandbox().startswith("sandbox: "))


class Containment(unittest.TestCase):
    """The suite's own namespace, proven with a program that only looks."""

    @unittest.skipUnless(contained(), NOT_CONTAINED)
    def test_a_program_started_here_sees_only_the_suite(self):
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "judge.in"), "w") as f:
                f.write("processes\n")
            subprocess.run([HOSTILE], cwd=work, check=True, timeout=30)
            with open(os.path.join(work, "judge.out")) as f:
                seen = int(f.read())
        own = os.readlink("/proc/self/ns/pid")
        self.assertNotEqual(own, OUTER.split()[0])
        inside = [p for p in os.listdir("/proc") if p.isdigit()]
        for pid in inside:
            try:
                self.assertEqual(os.readlink(f"/proc/{pid}/ns/pid"), own)
            except FileNotFoundError:
                pass  # ended meanwhile
        self.assertLessEqual(seen, len(inside) + 1)
        with open("/proc/1/cmdline", "rb") as f:
            sentinel = f.read().split(b"\0")
        self.assertEqual(sentinel[:2], [b"/bin/sh", b"-c"])
        self.assertTrue(sentinel[2].endswith(SENTINEL.encode()), sentinel)
        if os.geteuid() == 0:
            with open("/proc/self/cgroup") as f:
                paths = {line.rstrip("\n").split(":", 2)[2] for line in f
                         if JUDGED_CONTROLLERS & set(line.split(":")[1].split(","))}
            self.assertEqual(paths, {"/"}, "the suite's control groups are not its own")


def main():
    if CONTAINED not in os.environ:
        status = contain([sys.executable, os.path.abspath(__file__)] + sys.argv[1:])
        if status is not None:
            sys.exit(status)
        print(NOT_CONTAINED, file=sys.stderr)
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
