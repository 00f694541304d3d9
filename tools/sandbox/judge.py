"""Judging one run as a contest system does: the program runs alone in a
sandbox whose only writable place is a fresh folder holding "<problem>.in",
under limits on CPU time, memory, processes, output and standard error, and
its output is checked against the answer. Shared by the runner and the other
package tools.

The sandbox is bubblewrap: private mounts (the system's /usr read-only, the
run folder, nothing else of the machine), no network, its own user
namespace, no capabilities and no user namespaces of its own. A judge
started by root starts bubblewrap as the unprivileged uid and gid 65534
with no supplementary groups, so nothing of the run is the machine's root.
The judge keeps standing sandboxes, one per run going on at once, each for
one run after another; in one, every run gets a PID, mount and IPC
namespace, a session, a /proc and a folder of its own. The first process
of the run's PID namespace is the run guard (runguard.cpp beside this
file): it starts the program under the limits,
measures every process of the run together (CPU time, memory, processes),
stops the run at a limit and reports one line; the judge only waits for it
and keeps the policy (limits, verdict, checker). Where the judge may create
control groups (v1, or the unified v2 hierarchy), the memory group also
enforces the memory limit (its peak is the figure only of a run its limit
ended), and the process group the process limit, created and joined from
outside the sandbox. Missing pieces are replaced by the strongest remaining
form and named by sandbox()."""
import array
import atexit
import collections
import errno
import fcntl
import hashlib
import itertools
import math
import os
import queue
import select
import shutil
import signal
import socket
import stat
import struct
import subprocess
import tempfile
import threading
import time
from dataclasses import dataclass
from typing import Optional

from model import timing
from model.verdict import VERDICTS  # noqa: F401  (the judge's verdicts, named there)

# A program whose name ends in .py is a Python program, run by Debian's
# interpreter (in /usr, which every run sees); -I keeps the environment and
# the user's site folder out of it.
PYTHON = ["/usr/bin/python3", "-I"]
MIB = 1 << 20
SANDBOX_UID = 65534
POLL = 0.05          # seconds between the judge's looks at a run without the guard
STDERR_KEPT = 2000   # bytes of standard error kept for the message
SETUP_GRACE = 5      # seconds of wall time the sandbox may take to start


@dataclass
class Limits:
    cpu: float = 1.0        # seconds of CPU time (user + system) of all processes
    memory_mb: int = 256    # MiB of peak memory of all processes
    output_mb: int = 64     # MiB of the output file (and of any file the run writes)
    stderr_mb: int = 4      # MiB written to standard error
    processes: int = 16     # processes and threads alive at once

    @property
    def wall(self):
        return timing.wall_limit(self.cpu)


@dataclass
class Run:
    verdict: str = "OK"
    message: str = ""
    cpu: float = 0.0
    wall: float = 0.0
    rss_kb: int = 0
    output: Optional[bytes] = None
    stderr_tail: str = ""


def describe_signal(number):
    try:
        name = signal.Signals(number).name
    except ValueError:
        name = "signal"
    return f"killed by {name} ({number})"


# ---------------------------------------------------------------- control groups

class _Group:
    """A control group of the judge's own, below a group it may create
    groups in; version 1 (one controller's hierarchy) or 2 (unified)."""

    FILES = {  # version -> what the judge reads and writes
        1: {"memory.limit": "memory.limit_in_bytes", "memory.peak": "memory.max_usage_in_bytes",
            "memory.oom": ("memory.oom_control", "oom_kill")},
        2: {"memory.limit": "memory.max", "memory.peak": "memory.peak",
            "memory.oom": ("memory.events", "oom_kill")},
    }

    def __init__(self, parent, name, version=1):
        self.path = os.path.join(parent, name)
        self.version = version
        os.mkdir(self.path)

    def write(self, name, value):
        with open(os.path.join(self.path, name), "w") as f:
            f.write(str(value))

    def read(self, name):
        with open(os.path.join(self.path, name)) as f:
            return f.read()

    def join(self, pid):
        self.write("cgroup.procs", pid)

    def limit_memory(self, limit_bytes):
        self.write(self.FILES[self.version]["memory.limit"], limit_bytes)
        if self.version == 2 and os.path.exists(os.path.join(self.path, "memory.swap.max")):
            self.write("memory.swap.max", 0)

    def limit_processes(self, count):
        self.write("pids.max", count)

    def peak_kb(self):
        return int(self.read(self.FILES[self.version]["memory.peak"])) // 1024

    def oom_kills(self):
        """Processes of the memory group killed at its limit."""
        name, key = self.FILES[self.version]["memory.oom"]
        return _keyed(self.read(name), key)

    def process_limit_reached(self):
        return _keyed(self.read("pids.events"), "max") > 0

    def remove(self):
        """Kills whatever is left in the group, then removes it."""
        for _ in range(2000):
            try:
                os.rmdir(self.path)
                return
            except FileNotFoundError:
                return
            except OSError as e:
                if e.errno != errno.EBUSY:
                    raise
            for pid in self.read("cgroup.procs").split():
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except ProcessLookupError:
                    pass
            time.sleep(0.001)
        raise RuntimeError(f"cannot remove the control group {self.path}")


def _keyed(text, key):
    for line in text.splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[0] == key:
            return int(fields[1])
    return 0


CONTROLLERS = ("memory", "pids")
# Groups are named judge-run.PID.TOKEN.N: the PID alone repeats across PID
# namespaces.
GROUP_PREFIX = "judge-run."
_TOKEN = os.urandom(4).hex()


def _group_parents(mountinfo="/proc/self/mountinfo", own="/proc/self/cgroup"):
    """controller -> (folder the judge creates its groups in, version), for
    the controllers it can use: version 1 hierarchies below the judge's own
    group, else the unified hierarchy (version 2), in the nearest group at
    or above the judge's own that hands both controllers to its children
    and where the judge may create groups (anywhere for root, only a
    delegated subtree for an ordinary user)."""
    v1_mounts, v2_mount = {}, None
    with open(mountinfo) as f:
        for line in f:
            fields = line.split()
            sep = fields.index("-")
            if fields[sep + 1] == "cgroup2" and v2_mount is None:
                v2_mount = fields[4]
            elif fields[sep + 1] == "cgroup":
                for option in fields[sep + 3].split(","):
                    v1_mounts.setdefault(option, fields[4])
    v1_parents, v2_path = {}, None
    with open(own) as f:
        for line in f:
            number, controllers, path = line.rstrip("\n").split(":", 2)
            if number == "0" and controllers == "":
                v2_path = path
            for c in controllers.split(","):
                if c in CONTROLLERS and c in v1_mounts:
                    v1_parents[c] = v1_mounts[c] + path
    usable = {}
    for c, parent in v1_parents.items():
        if _can_create(parent, 1):
            usable[c] = (parent, 1)
    if len(usable) < len(CONTROLLERS) and v2_mount and v2_path is not None:
        folder = os.path.normpath(v2_mount + v2_path)
        while True:
            if _hands_down(folder) and _can_create(folder, 2):
                for c in CONTROLLERS:
                    usable.setdefault(c, (folder, 2))
                break
            if os.path.normpath(folder) == os.path.normpath(v2_mount):
                break
            folder = os.path.dirname(folder)
    return usable


def _hands_down(folder):
    try:
        with open(os.path.join(folder, "cgroup.subtree_control")) as f:
            return set(CONTROLLERS) <= set(f.read().split())
    except OSError:
        return False


def _can_create(parent, version):
    _remove_stale(parent)
    try:
        _Group(parent, f"{GROUP_PREFIX}{os.getpid()}.{_TOKEN}.probe", version).remove()
        return True
    except OSError:
        return False


STALE_GROUP = 600  # seconds after which an empty group of a judge is left over


def _remove_stale(parent):
    """Removes the empty groups left by judges that were killed: a group
    is empty for a moment only, before the run joins it and after it ends."""
    try:
        names = [n for n in os.listdir(parent) if n.startswith(GROUP_PREFIX)]
    except OSError:
        return
    for name in names:
        path = os.path.join(parent, name)
        try:
            if time.time() - os.stat(path).st_mtime > STALE_GROUP:
                os.rmdir(path)
        except OSError:
            pass


# ---------------------------------------------------------------- folders

def _remove_tree(path):
    """Removes a folder of the judge's whatever modes a run gave its files
    (never changing anything above it)."""
    top = os.path.abspath(path)

    def allow(function, failed, _):
        failed = os.path.abspath(failed)
        if failed == top or not failed.startswith(top + os.sep):
            return
        try:
            os.chmod(os.path.dirname(failed), stat.S_IRWXU)
            if os.path.isdir(failed) and not os.path.islink(failed):
                os.chmod(failed, stat.S_IRWXU)
                shutil.rmtree(failed, ignore_errors=True)
            else:
                os.unlink(failed)
        except OSError:
            pass
    if os.path.isdir(top):
        shutil.rmtree(top, onerror=allow)
        shutil.rmtree(top, ignore_errors=True)


FOLDER_PREFIX = "judge-folder."


def _remove_stale_folders(top):
    """Removes the folders left by judges that were killed: a judge's
    folder holds a lock file it keeps locked while it lives, whatever PID
    namespace it runs in."""
    try:
        names = [n for n in os.listdir(top) if n.startswith(FOLDER_PREFIX)]
    except OSError:
        return
    for name in names:
        folder = os.path.join(top, name)
        try:
            fd = os.open(os.path.join(folder, "lock"), os.O_RDONLY | os.O_CLOEXEC)
        except OSError:
            continue
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            continue  # a judge that lives
        finally:
            os.close(fd)
        _remove_tree(folder)


def _traversable_by_others(path):
    """Whether every folder from / to path lets any user through."""
    path = os.path.abspath(path)
    while True:
        try:
            if not os.stat(path).st_mode & stat.S_IXOTH:
                return False
        except OSError:
            return False
        if path == "/":
            return True
        path = os.path.dirname(path)


# ---------------------------------------------------------------- set-up

_MISSING_TEXT = {  # what is missing -> (what replaces it with the run guard, without)
    "bwrap": (None, "no bubblewrap: the run sees the machine's files and network and shares "
                    "the judge's user, its folder is on disk (each file limited, not their "
                    "number), CPU time and memory are measured by the judge"),
    "memory": ("no memory control group: the run guard sums the run's memory every 10 ms "
               "and as each process ends, and stops it over the limit",
               "no memory control group: memory sampled every 50 ms"),
    "pids": ("no process control group: the process limit is RLIMIT_NPROC in the "
             "sandbox's user namespace", "no process control group: no process limit"),
}


class _Setup:
    """What the machine offers the judge, found once per judge process, and
    the judge's folder: the run guard, and the run folders of runs without
    bubblewrap."""

    def __init__(self):
        self.root = os.geteuid() == 0
        top = tempfile.gettempdir()
        if self.root:
            # The unprivileged user must reach the run guard.
            top = next((t for t in (top, "/tmp", "/var/tmp", "/dev/shm")
                        if _traversable_by_others(t)), top)
        _remove_stale_folders(top)
        self.folder = tempfile.mkdtemp(prefix=FOLDER_PREFIX, dir=top)
        # The lock file gets its name only once it is locked: another judge
        # starting at the same moment never finds it unlocked.
        self.lock_fd = os.open(os.path.join(self.folder, "lock.new"),
                               os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
        fcntl.flock(self.lock_fd, fcntl.LOCK_EX)
        os.rename(os.path.join(self.folder, "lock.new"), os.path.join(self.folder, "lock"))
        atexit.register(_remove_tree, self.folder)
        if self.root:
            os.chmod(self.folder, 0o711)
        self.counter = itertools.count()
        self.lock = threading.Lock()
        self.guard = None
        self.standing, self.free = [], []    # standing sandboxes, and those not in use
        self.copies = collections.OrderedDict()  # (file's identity) -> its copy
        atexit.register(_close_standing, self)
        self.bwrap = shutil.which("bwrap")
        if self.bwrap and not self._bwrap_works():
            self.bwrap = None
        try:
            self.parents = _group_parents()
        except OSError:
            self.parents = {}
        self.missing = [piece for piece in ("bwrap", "memory", "pids")
                        if not (self.bwrap if piece == "bwrap" else piece in self.parents)]

    def user(self):
        """Popen's arguments that start the sandbox as the unprivileged user."""
        if not self.root:
            return {}
        return {"user": SANDBOX_UID, "group": SANDBOX_UID, "extra_groups": []}

    def _bwrap_works(self):
        try:
            done = subprocess.run([self.bwrap] + _mounts() + ["--", "/bin/true"],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=30, **self.user())
            return done.returncode == 0
        except (OSError, subprocess.TimeoutExpired):
            return False

    def run_guard(self, binary):
        """The run guard, copied once into the judge's folder, where the
        sandbox's user can read it: $JUDGE_RUNGUARD, else BUILD/tools/runguard
        of the build folder that holds the binary (or the file it links to),
        else compiled from its source for this judge alone."""
        with self.lock:
            if self.guard:
                return self.guard
            source = os.environ.get("JUDGE_RUNGUARD") or _guard_above(binary)
            guard = os.path.join(self.folder, "runguard")
            if source:
                shutil.copyfile(source, guard)
            else:
                _compile_guard(guard)
            os.chmod(guard, 0o755)
            self.guard = guard
            return guard

    COPIES = 32  # programs kept linked or copied; a placed one keeps its own link

    def readable_copy(self, path):
        """The file at path as a file in the judge's folder that every user
        may run: a second link to it where that user may already, else a
        copy; the same one while the file stays the same."""
        info = os.stat(path)
        identity = (os.path.realpath(path), info.st_dev, info.st_ino, info.st_size,
                    info.st_mtime_ns)
        with self.lock:
            copy = self.copies.get(identity)
            if copy:
                self.copies.move_to_end(identity)
                return copy
        copy = os.path.join(self.folder, "p" + hashlib.sha256(repr(identity).encode())
                            .hexdigest()[:16] + os.path.splitext(path)[1])
        temp = f"{copy}.{threading.get_ident()}"
        try:
            if self.root and info.st_mode & 0o005 != 0o005:
                raise PermissionError(path)  # a link would not let the sandbox's user run it
            os.link(identity[0], temp)   # the file itself, not a symbolic link to it
        except OSError:
            shutil.copyfile(path, temp)
            os.chmod(temp, 0o555)
        os.replace(temp, copy)
        with self.lock:
            self.copies[identity] = copy
            while len(self.copies) > self.COPIES:
                _, old = self.copies.popitem(last=False)
                try:
                    os.unlink(old)
                except OSError:
                    pass
        return copy

    def run_folder(self):
        with self.lock:
            return os.path.join(self.folder, f"r{next(self.counter)}")

    def group_name(self):
        with self.lock:
            return f"{GROUP_PREFIX}{os.getpid()}.{_TOKEN}.{next(self.counter)}"


def _guard_above(binary):
    for start in (os.path.abspath(binary), os.path.realpath(binary)):
        folder = os.path.dirname(start)
        while True:
            candidate = os.path.join(folder, "tools", "runguard")
            if os.path.isfile(candidate):
                return candidate
            if folder == "/":
                break
            folder = os.path.dirname(folder)
    return None


GUARD_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "runguard.cpp")


def _compile_guard(path):
    for static in (["-static"], []):
        done = subprocess.run(["c++", "-std=c++17", "-O2", *static, "-o", path, GUARD_SOURCE],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if done.returncode == 0:
            return
    raise RuntimeError("the run guard does not compile: " + done.stderr.decode()[-500:])


class _Remover:
    """Removes the groups of ended runs in a thread of its own: removing a
    group costs as much as a short run, and nothing waits for it. Whatever
    is still queued is removed when the judge exits."""

    def __init__(self):
        self.queue = queue.Queue()
        self.thread = None
        self.lock = threading.Lock()
        atexit.register(self.finish)

    BACKLOG = 64  # beyond it a run removes its own groups

    def put(self, groups):
        if self.queue.qsize() >= self.BACKLOG:
            for group in groups:
                group.remove()
            return
        with self.lock:
            if self.thread is None:
                self.thread = threading.Thread(target=self._work, daemon=True)
                self.thread.start()
        self.queue.put(groups)

    def _work(self):
        while True:
            groups = self.queue.get()
            try:
                for group in groups:
                    group.remove()
            except (OSError, RuntimeError):
                pass  # left for _remove_stale when this judge is gone
            finally:
                self.queue.task_done()

    def finish(self):
        if self.thread is not None:
            self.queue.join()


_remover = _Remover()
_setup = None
_setup_lock = threading.Lock()


def _get_setup():
    global _setup
    with _setup_lock:
        if _setup is None:
            _setup = _Setup()
        return _setup


def sandbox():
    """"sandbox: full", or what is missing and what replaces it."""
    setup = _get_setup()
    if not setup.missing:
        return "sandbox: full"
    guarded = "bwrap" not in setup.missing
    return "sandbox: " + "; ".join(_MISSING_TEXT[piece][0 if guarded else 1]
                                   for piece in setup.missing)


def _mounts():
    """The file system of every run, before its own folder: the system's
    programs and libraries read-only, a private /proc (its kernel settings
    read-only) and three devices; no capabilities, no user namespace
    inside."""
    args = ["--unshare-all", "--unshare-user",
            "--new-session", "--cap-drop", "ALL", "--as-pid-1",
            "--uid", str(SANDBOX_UID), "--gid", str(SANDBOX_UID),
            "--ro-bind", "/usr", "/usr"]
    for top in ("bin", "sbin", "lib", "lib32", "lib64", "libx32"):
        path = "/" + top
        if os.path.islink(path):
            args += ["--symlink", os.readlink(path), path]
        elif os.path.isdir(path):
            args += ["--ro-bind", path, path]
    args += ["--ro-bind-try", "/etc/ld.so.cache", "/etc/ld.so.cache", "--proc", "/proc",
             ]
    # Three devices rather than bubblewrap's whole minimal /dev, which costs
    # more mounts per run.
    for device in ("/dev/null", "/dev/zero", "/dev/urandom"):
        args += ["--dev-bind", device, device]
    return args + ["--symlink", "/proc/self/fd", "/dev/fd"]


def command(program):
    """The command line that runs a program at path program."""
    return PYTHON + [program] if program.endswith(".py") else [program]


def _environment():
    env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    return env


# ---------------------------------------------------------------- one run

@dataclass
class Report:
    """The run guard's line: CPU seconds, wall seconds, peak memory, the
    most processes and threads seen at once, how the program ended, the
    limit the guard stopped the run at (none, cpu, wall, memory) and what
    became of the output file (ok: copied to the judge)."""
    cpu: float
    wall: float
    memory_kb: int
    tasks: int
    status: str
    limit: str
    output: str

    FIELDS = ["cpu", "wall", "memory_kb", "tasks", "status", "limit", "output"]

    @staticmethod
    def parse(line):
        fields = dict(field.split("=", 1) for field in line.split())
        if list(fields) != Report.FIELDS:
            raise ValueError(line)
        return Report(float(fields["cpu"]), float(fields["wall"]), int(fields["memory_kb"]),
                      int(fields["tasks"]), fields["status"], fields["limit"], fields["output"])


def execute(binary, problem, input_path, limits):
    """Runs binary on the test at input_path; returns a Run whose verdict is
    OK when the program ended normally with an output file, even an empty
    one, as the exported checkers take it (the output is not checked here)."""
    setup = _get_setup()
    groups = {}
    work = None
    try:
        name = setup.group_name()
        for controller, (parent, version) in setup.parents.items():
            same = [g for g in groups.values() if os.path.dirname(g.path) == parent]
            groups[controller] = same[0] if same else _Group(parent, name, version)
        if "memory" in groups:
            groups["memory"].limit_memory(limits.memory_mb * MIB)
        if "pids" in groups:
            # The run guard is in the group too.
            groups["pids"].limit_processes(limits.processes + (1 if setup.bwrap else 0))
        if setup.bwrap:
            watch = _start_guarded(setup, binary, problem, input_path, limits, groups)
        else:
            work = setup.run_folder()
            os.mkdir(work)
            shutil.copyfile(input_path, os.path.join(work, problem + ".in"))
            if setup.root:
                os.chown(work, SANDBOX_UID, SANDBOX_UID)
            watch = _start_plain(binary, work, limits, groups)
        watch.wait()
        return _verdict(watch, problem, work, limits, groups)
    finally:
        if work:
            _remove_tree(work)
        if groups:
            _remover.put(list({id(g): g for g in groups.values()}.values()))


class _Standing:
    """A sandbox kept for one run after another: bubblewrap started once,
    its first process the run guard's server (runguard --serve), which
    gives every run a PID, mount and IPC namespace of its own, with its own
    /proc and folder and the guard as the first process of that PID
    namespace. Starting and tearing down a whole sandbox per run cost the
    machine more than many short programs. The folder bound at /judge holds
    the guard and, read-only, the program of the current run."""

    def __init__(self, setup, guard):
        self.folder = tempfile.mkdtemp(prefix="s", dir=setup.folder)
        os.chmod(self.folder, 0o711)
        os.link(guard, os.path.join(self.folder, "runguard"))
        self.placed = None  # (name, inode) of the program in the folder
        self.broken = False
        self.socket, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        (args_r, args_w), (err_r, err_w) = os.pipe(), os.pipe()
        # The server's socket, not the judge's thread (--die-with-parent),
        # keeps the sandbox: it ends when the judge is gone, whichever
        # thread started it.
        args = _mounts() + [
            "--ro-bind", self.folder, "/judge", "--dir", "/box", "--remount-ro", "/",
            "--chdir", "/", "--cap-add", "CAP_SYS_ADMIN", "--cap-add", "CAP_SYS_RESOURCE"]
        try:
            # The arguments go through a pipe, so no run's /proc shows them.
            os.write(args_w, b"".join(a.encode() + b"\0" for a in args))
            os.close(args_w)
            self.process = subprocess.Popen(
                [setup.bwrap, "--args", str(args_r), "--", "/judge/runguard", "--serve",
                 str(theirs.fileno())], pass_fds=[args_r, theirs.fileno()],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err_w,
                env=_environment(), **setup.user())
        except BaseException:
            _close(args_w)
            os.close(err_r)
            self.socket.close()
            raise
        finally:
            os.close(args_r)
            os.close(err_w)
            theirs.close()
        ready, _, _ = select.select([self.socket], [], [], 30)
        hello = self.socket.recv(4096) if ready else b""
        if hello != b"ready":
            self.close()
            os.set_blocking(err_r, False)
            try:
                message = os.read(err_r, 65536).decode(errors="replace")
            except BlockingIOError:
                message = ""
            os.close(err_r)
            raise RuntimeError("the sandbox failed: " +
                               (hello.decode(errors="replace") + " " + message).strip()[-500:])
        os.close(err_r)

    def place(self, setup, binary):
        """/judge/NAME inside: the program at binary, read-only, and no
        program of an earlier run."""
        name = os.path.basename(binary)
        copy = setup.readable_copy(binary)
        target = os.path.join(self.folder, name)
        with setup.lock:  # no copy goes while it is linked here
            if not os.path.exists(copy):
                copy = None
            elif self.placed != (name, os.stat(copy).st_ino):
                if self.placed and self.placed[0] != name:
                    os.unlink(os.path.join(self.folder, self.placed[0]))
                self.placed = None
                if os.path.lexists(target + ".new"):
                    os.unlink(target + ".new")
                os.link(copy, target + ".new")
                os.replace(target + ".new", target)
                self.placed = (name, os.stat(target).st_ino)
        if copy is None:  # gone between the two: once more
            return self.place(setup, binary)
        return "/judge/" + name

    def request(self, arguments, fds):
        data = b"".join(a.encode() + b"\0" for a in arguments)
        self.socket.sendmsg([data], [(socket.SOL_SOCKET, socket.SCM_RIGHTS,
                                      array.array("i", fds).tobytes())])

    def close(self):
        """Ends the sandbox and everything in it."""
        self.broken = True
        self.socket.close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        _remove_tree(self.folder)


def _take_standing(setup, binary):
    """A standing sandbox no run is using, started when none is left."""
    with setup.lock:
        if setup.free:
            return setup.free.pop()
    standing = _Standing(setup, setup.run_guard(binary))
    with setup.lock:
        setup.standing.append(standing)
    return standing


def _give_back(setup, standing):
    if standing.broken:
        with setup.lock:
            if standing in setup.standing:
                setup.standing.remove(standing)
        standing.close()
        return
    with setup.lock:
        setup.free.append(standing)


def _close_standing(setup):
    with setup.lock:
        standing, setup.standing, setup.free = setup.standing, [], []
    for s in standing:
        s.socket.close()   # all of them end at once
    for s in standing:
        s.close()


def _start_guarded(setup, binary, problem, input_path, limits, groups):
    """Starts a run in a standing sandbox: the guard, as the first process
    of the run's own PID namespace, waits until the judge has put it into
    the run's control groups (where there are any). The run's folder is a
    file system in memory that the guard mounts, as large as the output
    limit allows, with a copy of the input. With a memory group, the group
    enforces the memory limit and the guard only stops a run at twice it
    (its sums, one process after another, may count a page twice as
    processes come and go). No path of the judge but its own folder need be
    reachable by the sandbox's user, and whatever the run writes, however
    many files, counts in its memory and never reaches the disk."""
    input_fd = os.open(input_path, os.O_RDONLY)
    size_in = os.fstat(input_fd).st_size
    size = limits.output_mb * MIB + MIB + size_in
    (report_r, report_w), (output_r, output_w), (err_r, err_w) = [os.pipe() for _ in range(3)]
    start, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    start.setsockopt(socket.SOL_SOCKET, socket.SO_PASSCRED, 1)
    mine = [report_r, output_r, err_r]
    standing = None
    try:
        for attempt in range(2):
            standing = _take_standing(setup, binary)
            name = standing.place(setup, binary)
            # The run's descriptors are 3 (report), 4 (output), 5 (input).
            arguments = [
                "--report-fd", "3", "--input-fd", "5", "--output-fd", "4",
                "--folder-size", str(size), "--cpu", repr(limits.cpu), "--wall", repr(limits.wall),
                "--memory-kb", str(limits.memory_mb * 1024 * (2 if "memory" in groups else 1)),
                "--processes", str(limits.processes),
                "--file-size", str(limits.output_mb * MIB), "--folder", "/box",
                "--input", problem + ".in", "--output", problem + ".out", "--", *command(name)]
            try:
                standing.request(arguments, [report_w, output_w, input_fd, theirs.fileno(), err_w])
                break
            except (BrokenPipeError, ConnectionResetError):
                # Its server is gone (ended from outside, by the OOM killer or a
                # signal): a new one.
                standing.broken = True
                _give_back(setup, standing)
                standing = None
                if attempt:
                    raise RuntimeError("the sandbox failed: its server ended")
    except BaseException:
        for fd in mine:
            os.close(fd)
        start.close()
        if standing is not None:
            _give_back(setup, standing)
        raise
    finally:
        for fd in (report_w, output_w, err_w, input_fd):
            os.close(fd)
        theirs.close()
    watch = _Served(setup, standing, start, err_r, report_r, output_r, limits, groups)
    watch.input_kb = -(-size_in // 4096) * 4
    try:
        pid = watch.guard_started()
        if pid is not None and groups:
            for group in {id(g): g for g in groups.values()}.values():
                group.join(pid)
        watch.start()
        if pid is not None:
            try:
                start.send(b"1")
            except OSError:
                pass  # the guard is gone; its report says why
    except BaseException:
        watch.kill()
        watch.wait()
        raise
    return watch


def _start_plain(binary, work, limits, groups):
    """Without bubblewrap: the program in its own session, joining the
    groups and taking the limits in a shell that then becomes it."""
    soft = math.ceil(limits.cpu)
    joins = "".join(f'echo $$ > {g.path}/cgroup.procs; '
                    for g in {id(g): g for g in groups.values()}.values())
    blocks = (limits.output_mb * MIB + 1 + 511) // 512
    # Started by root, the program still runs as the unprivileged user.
    drop = f"setpriv --reuid={SANDBOX_UID} --regid={SANDBOX_UID} --clear-groups -- " \
        if os.geteuid() == 0 else ""
    shell = ["/bin/sh", "-c",
             f'{joins}ulimit -S -t {soft}; ulimit -H -t {soft + 1}; ulimit -c 0; '
             f'ulimit -f {blocks}; exec {drop}"$0" "$@"'] + command(os.path.abspath(binary))
    err_r, err_w = os.pipe()
    try:
        process = subprocess.Popen(shell, cwd=work, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=err_w,
                                   start_new_session=True, env=_environment())
    finally:
        os.close(err_w)
    watch = _Plain(process, err_r, limits, groups)
    watch.start()
    return watch


def _killpg(pgid):
    try:
        os.killpg(pgid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


def _close(fd):
    try:
        os.close(fd)
    except OSError:
        pass


class _Watch:
    """What a run's watcher keeps: its standard error, drained and stopped
    over the standard error limit, its output, how it ended and why the
    judge stopped it. _Served watches a run of the run guard, which
    enforces the other limits; _Plain a run without it, stopped by the
    judge at the wall and CPU limits and, without a memory group, over the
    memory limit."""

    def __init__(self, err_r, report_r, output_r, limits, groups):
        self.err_r, self.report_r, self.output_r = err_r, report_r, output_r
        self.output = bytearray()
        self.limits, self.groups = limits, groups
        self.stderr_size = 0
        self.stderr_tail = b""
        self.stopped = None      # why the judge stopped the run: TL, ML, stderr
        self.sampled_kb = 0
        self.started = None
        self.wall = 0.0
        self.report = None       # the guard's Report
        self.report_text = ""
        self.input_kb = 0        # the input's copy in the run's folder

    def start(self):
        self.started = time.perf_counter()

    def stop(self, why):
        if not self.stopped:
            self.stopped = why
        self.kill()

    def _take_the_rest(self):
        """What is left in the pipes once the run has ended; closes them."""
        self._drain()
        os.close(self.err_r)
        if self.output_r is not None:
            os.set_blocking(self.output_r, False)
            try:
                while self._read_output():
                    pass
            except BlockingIOError:
                pass
            os.close(self.output_r)

    def _read_stderr(self):
        chunk = os.read(self.err_r, 65536)
        if chunk:
            self.stderr_size += len(chunk)
            self.stderr_tail = (self.stderr_tail + chunk)[-STDERR_KEPT:]
            if self.stderr_size > self.limits.stderr_mb * MIB:
                self.stop("stderr")
        return bool(chunk)

    def _read_output(self):
        """Takes the output the guard copies; False at its end."""
        chunk = os.read(self.output_r, 1 << 20)
        self.output += chunk
        return bool(chunk)

    def _drain(self):
        os.set_blocking(self.err_r, False)
        try:
            while self.stderr_size <= self.limits.stderr_mb * MIB and self._read_stderr():
                pass
        except BlockingIOError:
            pass

class _Plain(_Watch):
    """Waits for a run started without the run guard, the judge's child."""

    def __init__(self, process, err_r, limits, groups):
        super().__init__(err_r, None, None, limits, groups)
        self.process = process
        self.status = self.usage = None  # os.wait4's, once reaped

    def kill(self):
        if self.status is None:  # not reaped yet, so the pid is still the run's
            _killpg(self.process.pid)

    def wait(self):
        try:
            pidfd = os.pidfd_open(self.process.pid)
        except OSError:
            pidfd = None
        try:
            self._loop(pidfd)
        except BaseException:
            self.kill()
            raise
        finally:
            if pidfd is not None:
                os.close(pidfd)
            _, self.status, self.usage = os.wait4(self.process.pid, 0)
            self.process.returncode = self.status  # reaped here, not by Popen
            self.wall = time.perf_counter() - (self.started or time.perf_counter())
            _killpg(self.process.pid)
            self._take_the_rest()

    def _loop(self, pidfd):
        deadline = time.perf_counter() + self.limits.wall + SETUP_GRACE
        err_open = True
        looked = time.perf_counter()
        while True:
            now = time.perf_counter()
            if self.started is not None:
                deadline = min(deadline, self.started + self.limits.wall)
            if now >= deadline:
                self.stop("TL")
                return
            watched = ([pidfd] if pidfd is not None else []) + ([self.err_r] if err_open else [])
            ready, _, _ = select.select(watched, [], [], min(POLL, deadline - now))
            if self.err_r in ready:
                if not self._read_stderr():
                    err_open = False
            if pidfd is not None and pidfd in ready:
                return
            if pidfd is None and self.process.poll() is not None:
                return
            if time.perf_counter() - looked >= POLL:
                looked = time.perf_counter()
                self._look()

    def _look(self):
        """Memory of a run without the guard, and its CPU time so far."""
        usage = _tree_cpu(self.process.pid)
        if usage > self.limits.cpu:
            self.stop("TL")
        if "memory" in self.groups:
            if self.groups["memory"].oom_kills():
                self.stop("ML")
        else:
            kb = _tree_rss_kb(self.process.pid)
            self.sampled_kb = max(self.sampled_kb, kb)
            if kb > self.limits.memory_mb * 1024:
                self.stop("ML")


class _Served(_Watch):
    """Waits for a run in a standing sandbox: the guard is not the judge's
    child, so the judge knows it by the credentials of its first byte and
    waits for the end of the report, which the guard's parent in the
    sandbox closes after appending how the guard ended."""

    def __init__(self, setup, standing, start, err_r, report_r, output_r, limits, groups):
        super().__init__(err_r, report_r, output_r, limits, groups)
        self.setup, self.standing, self.start_socket = setup, standing, start
        self.pidfd = None
        self.ended = False
        self.guard_cpu = 0.0     # the guard's own and its reaped processes', from its end line

    def guard_started(self):
        """The guard's process number, once it is waiting for the judge; None
        when it ended first (its report says why)."""
        ready, _, _ = select.select([self.start_socket], [], [], SETUP_GRACE * 6)
        if not ready:
            self.standing.broken = True
            raise RuntimeError("the sandbox failed: the run guard did not start")
        data, ancillary, _, _ = self.start_socket.recvmsg(
            1, socket.CMSG_SPACE(struct.calcsize("iII")))
        pid = None
        for level, kind, value in ancillary:
            if level == socket.SOL_SOCKET and kind == socket.SCM_CREDENTIALS:
                pid = struct.unpack("iII", value[:struct.calcsize("iII")])[0]
        if not data or not pid:
            return None
        self.pidfd = os.pidfd_open(pid)
        return pid

    def kill(self):
        if self.ended:
            return
        if self.pidfd is not None:
            try:
                signal.pidfd_send_signal(self.pidfd, signal.SIGKILL)  # the run dies with it
            except ProcessLookupError:
                pass
        else:  # not started: the whole sandbox goes
            self.standing.broken = True
            self.standing.close()

    def wait(self):
        try:
            self._wait_report()
        except BaseException:
            self.standing.broken = True
            self.kill()
            raise
        finally:
            self.ended = True
            self.wall = time.perf_counter() - (self.started or time.perf_counter())
            self._take_the_rest()
            os.close(self.report_r)
            self.start_socket.close()
            if self.pidfd is not None:
                os.close(self.pidfd)
            lines = self.report_text.splitlines()
            if lines and lines[-1].startswith("guard="):
                ended = dict(field.split("=", 1) for field in lines.pop().split())
                self.guard_cpu = float(ended["cpu"])
            else:
                self.standing.broken = True  # the guard's parent did not finish
            _give_back(self.setup, self.standing)
        self.report_text = lines[-1] if lines else ""
        try:
            self.report = Report.parse(self.report_text)
        except ValueError:
            self.report = None

    def _wait_report(self):
        deadline = (self.started or time.perf_counter()) + self.limits.wall + SETUP_GRACE
        report = bytearray()
        err_open = output_open = True
        while True:
            now = time.perf_counter()
            if now >= deadline:
                if self.stopped:
                    raise RuntimeError("the sandbox failed: a stopped run did not end")
                self.stop("TL")
                deadline = now + SETUP_GRACE
            watched = [self.report_r] + ([self.err_r] if err_open else []) + \
                ([self.output_r] if output_open else [])
            ready, _, _ = select.select(watched, [], [], deadline - now)
            if self.err_r in ready and not self._read_stderr():
                err_open = False
            if output_open and self.output_r in ready:
                output_open = self._read_output()
            if self.report_r in ready:
                chunk = os.read(self.report_r, 65536)
                if not chunk:
                    break
                report += chunk
        self.report_text = report.decode(errors="replace").strip()


def _tree_pids(root):
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        if pid in found:
            continue
        found.append(pid)
        try:
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/children") as f:
                    todo += [int(c) for c in f.read().split()]
        except (OSError, ValueError):
            pass
    return found


def _tree_sum(root, measure, start=0):
    """measure(pid) summed over the live processes at and below root; a
    process that ends while it is read counts nothing."""
    total = start
    for pid in _tree_pids(root):
        try:
            total += measure(pid)
        except (OSError, ValueError, IndexError):
            pass
    return total


def _cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return sum(int(v) for v in fields[11:15]) / os.sysconf("SC_CLK_TCK")


def _rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        return sum(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))


def _tree_cpu(root):
    """CPU seconds of the live processes below and at root."""
    return _tree_sum(root, _cpu_seconds, 0.0)


def _tree_rss_kb(root):
    """The resident memory of the processes at and below root."""
    return _tree_sum(root, _rss_kb)


def _verdict(watch, problem, work, limits, groups):
    run = Run(wall=watch.wall, stderr_tail=watch.stderr_tail.decode(errors="replace"))
    report = watch.report
    out_of_memory = "memory" in groups and groups["memory"].oom_kills() > 0
    # The guard's copy of the input is in the group, not the program's.
    group_peak = max(0, groups["memory"].peak_kb() - watch.input_kb) if "memory" in groups \
        else 0
    process_limit = "pids" in groups and groups["pids"].process_limit_reached()

    # What ended the program: a signal number or an exit status.
    signalled = exit_status = None
    stopped_at = None  # TL or ML, when a limit stopped the run
    if watch.report_r is not None:
        if report is None:
            if watch.stopped:
                signalled = signal.SIGKILL
            elif out_of_memory:
                # The memory group's limit ended the guard too: the program's
                # pipes and memfds outlive it for a moment, and a judge that
                # may not lower the guard's OOM score cannot keep the kernel
                # from choosing the guard next.
                signalled = signal.SIGKILL
                run.cpu = watch.guard_cpu
                run.rss_kb = group_peak
            else:
                raise RuntimeError("the sandbox failed: " +
                                   (watch.report_text or run.stderr_tail.strip())[-500:])
        else:
            run.cpu, run.wall = report.cpu, report.wall
            # The guard's sums, for every user. A memory group's count also
            # holds the guard, kernel memory and the page cache of the files
            # the run read or mapped whenever those pages had left the cache:
            # root's figure would follow the machine's cache. Where the
            # group's limit ended the run, the group's count at that limit.
            run.rss_kb = group_peak if out_of_memory else report.memory_kb
            how, number = report.status.split(":")
            if how == "signaled":
                signalled = int(number)
            else:
                exit_status = int(number)
            stopped_at = {"cpu": "TL", "wall": "TL", "memory": "ML"}.get(report.limit)
            process_limit = process_limit or report.tasks >= limits.processes
    else:
        run.cpu = watch.usage.ru_utime + watch.usage.ru_stime
        run.rss_kb = max(watch.sampled_kb, group_peak, watch.usage.ru_maxrss)
        if os.WIFSIGNALED(watch.status):
            signalled = os.WTERMSIG(watch.status)
        else:
            exit_status = os.WEXITSTATUS(watch.status)
    stopped_at = stopped_at or (watch.stopped if watch.stopped in ("TL", "ML") else None)

    # SIGXCPU comes at the soft limit, SIGKILL at the hard one.
    by_cpu = signalled == signal.SIGXCPU or (signalled == signal.SIGKILL and
                                             run.cpu >= limits.cpu)
    if stopped_at == "ML" or out_of_memory or run.rss_kb > limits.memory_mb * 1024:
        run.verdict = "ML"
        run.message = f"{run.rss_kb / 1024:.0f} MiB resident"
        if out_of_memory or stopped_at == "ML":
            run.message += f", stopped at the limit of {limits.memory_mb} MiB"
        return run
    if stopped_at == "TL" or run.cpu > limits.cpu or by_cpu:
        run.verdict = "TL"
        run.message = f"{run.cpu:.2f} s of CPU, {run.wall:.2f} s of wall time"
        return run
    run.verdict = "RE"
    if watch.stopped == "stderr":
        run.message = f"standard error limit exceeded ({limits.stderr_mb} MiB)"
        return run
    if signalled == signal.SIGXFSZ:
        run.message = f"output limit exceeded ({limits.output_mb} MiB)"
        return run
    if signalled is not None or exit_status != 0:
        run.message = describe_signal(signalled) if signalled is not None \
            else f"exit status {exit_status}"
        last = run.stderr_tail.strip().splitlines()
        if last:
            run.message += ": " + last[-1][-200:]
        if process_limit:
            run.message += f" (the process limit of {limits.processes} was reached)"
        return run
    if report is not None:
        output, problem_text = _taken_output(report.output, bytes(watch.output), limits)
    else:
        output, problem_text = _read_output(os.path.join(work, problem + ".out"), limits)
    if problem_text:
        run.message = problem_text
        return run
    run.verdict = "OK"
    run.output = output
    return run


_OUTPUT_REFUSED = {
    "none": "no output file",
    "symlink": "the output file is a symbolic link",
    "irregular": "the output file is not a regular file",
    "links": "the output file has other links",
}


def _taken_output(status, output, limits):
    """(bytes, None), or (None, why the output is not taken), from what the
    run guard says of the output file and the bytes it handed over."""
    if status.startswith("error:"):
        return None, f"the output file cannot be opened: {os.strerror(int(status[6:]))}"
    if status != "ok":
        return None, _OUTPUT_REFUSED[status]
    return _sized(output, limits)


def _sized(output, limits):
    if len(output) > limits.output_mb * MIB:
        return None, f"output limit exceeded ({limits.output_mb} MiB)"
    return output, None


def _read_output(path, limits):
    """(bytes, None), or (None, why the output cannot be taken): only a
    regular file with no other link, at most the output limit plus one byte."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_NOCTTY)
    except FileNotFoundError:
        return None, _OUTPUT_REFUSED["none"]
    except OSError as e:
        if e.errno == errno.ELOOP:
            return None, _OUTPUT_REFUSED["symlink"]
        return None, f"the output file cannot be opened: {e.strerror}"
    try:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            return None, _OUTPUT_REFUSED["irregular"]
        if info.st_nlink != 1:
            return None, _OUTPUT_REFUSED["links"]
        cap = limits.output_mb * MIB + 1
        chunks, size = [], 0
        while size < cap:
            chunk = os.read(fd, min(cap - size, 1 << 20))
            if not chunk:
                break
            chunks.append(chunk)
            size += len(chunk)
    finally:
        os.close(fd)
    return _sized(b"".join(chunks), limits)


# ---------------------------------------------------------------- checking

# A checker's exit status in testlib's convention, as a verdict: a
# presentation error is a wrong answer; any other status, a death by a
# signal included, is the checker's failure and never the program's verdict.
CHECKER_VERDICTS = {0: "OK", 1: "WA", 2: "WA"}


def check(checker, input_path, output, answer_path):
    """Runs the checker (testlib's convention) on output (bytes); returns
    (ok, message). A checker that fails raises RuntimeError."""
    with tempfile.NamedTemporaryFile(prefix="output.", delete=False) as f:
        f.write(output)
        out_path = f.name
    try:
        done = subprocess.run([checker, input_path, out_path, answer_path],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    finally:
        os.unlink(out_path)
    message = done.stdout.decode(errors="replace").strip()
    status = done.returncode
    if status not in CHECKER_VERDICTS:
        ended = describe_signal(-status) if status < 0 else str(status)
        raise RuntimeError(f"checker failed ({ended}): {message}")
    if status == 2:
        message = "presentation error: " + message
    return CHECKER_VERDICTS[status] == "OK", message


def judge(binary, problem, input_path, answer_path, checker, limits):
    """execute(), then the checker for a run that ended well."""
    run = execute(binary, problem, input_path, limits)
    if run.verdict == "OK":
        ok, message = check(checker, input_path, run.output, answer_path)
        run.verdict = "OK" if ok else "WA"
        run.message = message
    return run
