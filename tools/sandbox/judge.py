"""Judging one run as a contest system does: the program runs alone in a
sandbox whose only writable place is a fresh folder holding "<problem>.in",
under limits on CPU time, memory, processes, output and standard error, and
its output is checked against the answer. Shared by the runner and the other
package tools.

The sandbox is bubblewrap: private mounts (the system's /usr read-only, the
run folder, a size-limited file system in memory with the input bound
read-only into it, nothing else of the machine), no network, its own PID
namespace, session and user (uid 65534), so the run cannot see or signal
anything outside and everything it started dies with it. Control groups of the judge's own (created below the judge's, never
changing one it did not create) hold the run's processes: the memory group
enforces the limit while the run goes on and gives its peak, the CPU
accounting group its CPU time, the process group its process limit, all of
them for every process of the run and never for the judge. Missing pieces
are replaced by the strongest remaining form and named by sandbox()."""
import atexit
import ctypes
import errno
import itertools
import json
import math
import os
import queue
import resource
import select
import shutil
import signal
import stat
import subprocess
import tempfile
import threading
import time
from dataclasses import dataclass
from typing import Optional

VERDICTS = ["OK", "WA", "RE", "TL", "ML"]
# A program whose name ends in .py is a Python program, run by Debian's
# interpreter (in /usr, which every run sees); -I keeps the environment and
# the user's site folder out of it.
PYTHON = ["/usr/bin/python3", "-I"]
MIB = 1 << 20
SANDBOX_UID = 65534
POLL = 0.05          # seconds between looks at a long run's CPU time and memory
STDERR_KEPT = 2000   # bytes of standard error kept for the message


@dataclass
class Limits:
    cpu: float = 1.0        # seconds of CPU time (user + system) of all processes
    memory_mb: int = 256    # MiB of peak memory of all processes
    output_mb: int = 64     # MiB of the output file (and of any file the run writes)
    stderr_mb: int = 4      # MiB written to standard error
    processes: int = 16     # processes and threads alive at once

    @property
    def wall(self):
        return 2 * self.cpu + 1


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


# ---------------------------------------------------------------- set-up

class _Group:
    """A control group of the judge's own, below the judge's group of one
    v1 controller."""

    def __init__(self, parent, name):
        self.path = os.path.join(parent, name)
        os.mkdir(self.path)

    def write(self, name, value):
        with open(os.path.join(self.path, name), "w") as f:
            f.write(str(value))

    def read(self, name):
        with open(os.path.join(self.path, name)) as f:
            return f.read()

    def join(self, pid):
        self.write("cgroup.procs", pid)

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


def _group_parents():
    """controller -> the folder of the judge's own group of it, for the v1
    controllers the judge can create groups below."""
    mounts = {}
    with open("/proc/self/mountinfo") as f:
        for line in f:
            fields = line.split()
            sep = fields.index("-")
            if fields[sep + 1] != "cgroup":
                continue
            for option in fields[sep + 3].split(","):
                mounts.setdefault(option, fields[4])
    parents = {}
    with open("/proc/self/cgroup") as f:
        for line in f:
            _, controllers, path = line.rstrip("\n").split(":", 2)
            for c in controllers.split(","):
                if c in ("memory", "cpuacct", "pids") and c in mounts:
                    parents[c] = mounts[c] + path
    usable = {}
    for c, parent in parents.items():
        _remove_stale(parent)
        try:
            _Group(parent, f"judge.{os.getpid()}.probe").remove()
            usable[c] = parent
        except OSError:
            pass
    return usable


def _remove_stale(parent):
    """Removes the empty groups left by judges that were killed."""
    try:
        names = os.listdir(parent)
    except OSError:
        return
    for name in names:
        parts = name.split(".")
        if len(parts) == 3 and parts[0] == "judge" and parts[1].isdigit() and \
                not os.path.exists(f"/proc/{parts[1]}"):
            try:
                os.rmdir(os.path.join(parent, name))
            except OSError:
                pass


# A run's folder is a file system of its own in memory, as large as the
# output limit allows: whatever the run writes, however many files, counts in
# its memory and cannot fill the machine's disk.
_libc = ctypes.CDLL(None, use_errno=True)
_MS_NOSUID, _MS_NODEV, _MS_NOEXEC, _MNT_DETACH = 2, 4, 8, 2
_FOLDER_INODES = 256


def _mount_tmpfs(path, size):
    options = f"size={size},nr_inodes={_FOLDER_INODES},mode=0755".encode()
    if _libc.mount(b"tmpfs", path.encode(), b"tmpfs", _MS_NOSUID | _MS_NODEV | _MS_NOEXEC,
                   options) != 0:
        number = ctypes.get_errno()
        raise OSError(number, os.strerror(number), path)


def _unmount(path):
    _libc.umount2(path.encode(), _MNT_DETACH)


def _tmpfs_works():
    try:
        probe = tempfile.mkdtemp(prefix=f"judge.{os.getpid()}.")
    except OSError:
        return False
    try:
        _mount_tmpfs(probe, MIB)
        _unmount(probe)
        return True
    except OSError:
        return False
    finally:
        os.rmdir(probe)


def _remove_stale_folders():
    """Unmounts and removes the run folders left by judges that were killed
    (named judge.PID.* in the temporary folder)."""
    top = tempfile.gettempdir()
    try:
        with open("/proc/self/mountinfo") as f:
            points = [line.split()[4] for line in f]
    except OSError:
        return
    for point in points:
        parent, leaf = os.path.split(os.path.dirname(point))
        parts = leaf.split(".")
        if parent == top and len(parts) == 3 and parts[0] == "judge" and \
                parts[1].isdigit() and not os.path.exists(f"/proc/{parts[1]}"):
            _unmount(point)
            shutil.rmtree(os.path.dirname(point), ignore_errors=True)


_MISSING_TEXT = {
    "bwrap": "no bubblewrap: the run sees the machine's files and network and shares "
             "the judge's user",
    "tmpfs": "no file system of its own for the run's folder: each file is limited, "
             "not their number",
    "memory": "no memory control group: memory sampled every 50 ms",
    "cpuacct": "no CPU accounting group: CPU time of the processes waited for",
    "pids": "no process control group: no process limit",
}


class _Setup:
    def __init__(self):
        self.bwrap = shutil.which("bwrap")
        if self.bwrap and not self._bwrap_works():
            self.bwrap = None
        try:
            self.parents = _group_parents()
        except OSError:
            self.parents = {}
        _remove_stale_folders()
        self.tmpfs = _tmpfs_works()
        have = {"bwrap": bool(self.bwrap), "tmpfs": self.tmpfs}
        self.missing = [piece for piece in ("bwrap", "tmpfs", "memory", "cpuacct", "pids")
                        if not have.get(piece, piece in self.parents)]
        self.counter = itertools.count()
        self.lock = threading.Lock()

    def _bwrap_works(self):
        try:
            done = subprocess.run([self.bwrap] + _mounts() + ["--", "/bin/true"],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=30)
            return done.returncode == 0
        except (OSError, subprocess.TimeoutExpired):
            return False

    def name(self):
        with self.lock:
            return f"judge.{os.getpid()}.{next(self.counter)}"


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
    return "sandbox: " + "; ".join(_MISSING_TEXT[piece] for piece in setup.missing)


def _mounts():
    """The file system of every run, before its own folder: the system's
    programs and libraries read-only, a private /proc and three devices."""
    args = ["--unshare-all", "--die-with-parent", "--new-session", "--cap-drop", "ALL",
            "--uid", str(SANDBOX_UID), "--gid", str(SANDBOX_UID),
            "--ro-bind", "/usr", "/usr"]
    for top in ("bin", "sbin", "lib", "lib32", "lib64", "libx32"):
        path = "/" + top
        if os.path.islink(path):
            args += ["--symlink", os.readlink(path), path]
        elif os.path.isdir(path):
            args += ["--ro-bind", path, path]
    args += ["--ro-bind-try", "/etc/ld.so.cache", "/etc/ld.so.cache", "--proc", "/proc"]
    # Three devices rather than bubblewrap's whole minimal /dev, which costs
    # more mounts per run.
    for device in ("/dev/null", "/dev/zero", "/dev/urandom"):
        args += ["--dev-bind", device, device]
    return args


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

def execute(binary, problem, input_path, limits):
    """Runs binary on the test at input_path; returns a Run whose verdict is
    OK when the program ended normally with an output file, even an empty
    one, as the exported checkers take it (the output is not checked here)."""
    setup = _get_setup()
    base = tempfile.mkdtemp(prefix=f"judge.{os.getpid()}.")
    work = os.path.join(base, "run")
    groups = {}
    mounted = False
    try:
        os.mkdir(work)
        if setup.tmpfs:
            # Room for the output limit plus one byte, and a copy of the
            # input when there is no sandbox to bind it.
            size = limits.output_mb * MIB + MIB
            if not setup.bwrap:
                size += os.path.getsize(input_path)
            _mount_tmpfs(work, size)
            mounted = True
        name = setup.name()
        for controller, parent in setup.parents.items():
            groups[controller] = _Group(parent, name)
        if "memory" in groups:
            groups["memory"].write("memory.limit_in_bytes", limits.memory_mb * MIB)
        if "pids" in groups:
            groups["pids"].write("pids.max", limits.processes)
        if setup.bwrap:
            watch = _start_sandboxed(setup.bwrap, binary, problem, input_path, work, limits,
                                     groups)
        else:
            watch = _start_plain(binary, problem, input_path, work, limits, groups)
        watch.wait()
        return _verdict(watch, problem, work, limits, groups)
    finally:
        # The files first: their pages leave the memory group with them.
        if mounted:
            _unmount(work)
        shutil.rmtree(base, ignore_errors=True)
        if groups:
            _remover.put(list(groups.values()))


def _limit_process(pid, limits):
    soft = math.ceil(limits.cpu)
    output = limits.output_mb * MIB + 1
    # At the soft CPU limit a process gets SIGXCPU; the hard one is a backstop.
    for which, value in ((resource.RLIMIT_CPU, (soft, soft + 1)),
                         (resource.RLIMIT_FSIZE, (output, output)),
                         (resource.RLIMIT_CORE, (0, 0))):
        resource.prlimit(pid, which, value)


def _start_sandboxed(bwrap, binary, problem, input_path, work, limits, groups):
    """Starts the run stopped before the program, puts it into the groups
    and under the limits, then lets it go."""
    program = "/judge/" + os.path.basename(binary)
    args = _mounts() + [
        "--ro-bind", os.path.abspath(binary), program,
        "--bind", work, "/box",
        "--ro-bind", os.path.abspath(input_path), f"/box/{problem}.in",
        "--remount-ro", "/", "--chdir", "/box"]
    pipes = [os.pipe() for _ in range(5)]
    (args_r, args_w), (info_r, info_w), (block_r, block_w), (status_r, status_w), \
        (err_r, err_w) = pipes
    args += ["--info-fd", str(info_w), "--block-fd", str(block_r),
             "--json-status-fd", str(status_w)]
    theirs = (args_r, info_w, block_r, status_w, err_w)
    try:
        # The arguments go through a pipe, so the run's /proc/1/cmdline shows
        # none of the judge's paths.
        os.write(args_w, b"".join(a.encode() + b"\0" for a in args))
        os.close(args_w)
        process = subprocess.Popen([bwrap, "--args", str(args_r), "--"] + command(program),
                                   pass_fds=theirs,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=err_w, env=_environment())
    except BaseException:
        for fd in (info_r, block_w, status_r, err_r) + theirs:
            _close(fd)
        raise
    for fd in theirs:
        os.close(fd)
    watch = _Watch(process, err_r, status_r, limits, groups)
    try:
        info = _read_all(info_r)
        os.close(info_r)
        child = json.loads(info)["child-pid"] if info else None
        if child is not None:
            watch.init = child
            for group in groups.values():
                group.join(child)
            watch.init_joined = _cpu_of(child)
            _limit_process(child, limits)
        watch.start()
        try:
            os.write(block_w, b"1")
        except BrokenPipeError:
            pass  # bubblewrap failed; its message is on the standard error
    except BaseException:
        watch.kill()
        watch.wait()
        raise
    finally:
        os.close(block_w)
    return watch


def _start_plain(binary, problem, input_path, work, limits, groups):
    """Without bubblewrap: the program in its own session, joining the
    groups and taking the limits in a shell that then becomes it."""
    shutil.copyfile(input_path, os.path.join(work, problem + ".in"))
    soft = math.ceil(limits.cpu)
    joins = "".join(f'echo $$ > {g.path}/cgroup.procs; ' for g in groups.values())
    blocks = (limits.output_mb * MIB + 1 + 511) // 512
    shell = ["/bin/sh", "-c",
             f'{joins}ulimit -S -t {soft}; ulimit -H -t {soft + 1}; ulimit -c 0; '
             f'ulimit -f {blocks}; exec "$0" "$@"'] + command(os.path.abspath(binary))
    err_r, err_w = os.pipe()
    try:
        process = subprocess.Popen(shell, cwd=work, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=err_w,
                                   start_new_session=True, env=_environment())
    finally:
        os.close(err_w)
    watch = _Watch(process, err_r, None, limits, groups)
    watch.start()
    return watch


def _killpg(pgid):
    try:
        os.killpg(pgid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


def _read_all(fd):
    chunks = []
    while True:
        chunk = os.read(fd, 65536)
        if not chunk:
            return b"".join(chunks)
        chunks.append(chunk)


def _close(fd):
    try:
        os.close(fd)
    except OSError:
        pass


class _Watch:
    """Waits for a run: drains its standard error, stops it at the wall
    limit, at the CPU limit, over the standard error limit and, without a
    memory group, over the memory limit."""

    def __init__(self, process, err_r, status_r, limits, groups):
        self.process, self.err_r, self.status_r = process, err_r, status_r
        self.limits, self.groups = limits, groups
        self.stderr_size = 0
        self.stderr_tail = b""
        self.stopped = None      # why the judge stopped the run: TL, ML, stderr
        self.sampled_kb = 0
        self.started = None
        self.wall = 0.0
        self.status = None
        self.usage = None
        self.exit_code = None
        self.init = None         # the sandbox's first process, which starts the program
        self.init_joined = None  # its CPU time when it joined the groups
        self.setup_cpu = None    # its CPU time since, spent making the sandbox

    def start(self):
        self.started = time.perf_counter()

    def kill(self):
        if self.status is None:  # not reaped yet, so the pid is still the run's
            os.kill(self.process.pid, signal.SIGKILL)  # the sandbox dies with it
            if not self.status_r:
                _killpg(self.process.pid)

    def stop(self, why):
        if not self.stopped:
            self.stopped = why
        self.kill()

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
            if not self.status_r:
                _killpg(self.process.pid)
            self._drain()
            os.close(self.err_r)
            if self.status_r is not None:
                for line in _read_all(self.status_r).splitlines():
                    try:
                        status = json.loads(line)
                    except ValueError:
                        continue
                    if "exit-code" in status:
                        self.exit_code = status["exit-code"]
                os.close(self.status_r)

    def _loop(self, pidfd):
        deadline = time.perf_counter() + self.limits.wall + 5  # set-up included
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
            wait = POLL
            if self.init is not None and self.setup_cpu is None and self.started is not None:
                self.setup_cpu = _setup_cpu(self.init, self.init_joined)
                wait = 0.0005
            ready, _, _ = select.select(watched, [], [], min(wait, deadline - now))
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

    def _read_stderr(self):
        chunk = os.read(self.err_r, 65536)
        if chunk:
            self.stderr_size += len(chunk)
            self.stderr_tail = (self.stderr_tail + chunk)[-STDERR_KEPT:]
            if self.stderr_size > self.limits.stderr_mb * MIB:
                self.stop("stderr")
        return bool(chunk)

    def _drain(self):
        os.set_blocking(self.err_r, False)
        try:
            while self.stderr_size <= self.limits.stderr_mb * MIB and self._read_stderr():
                pass
        except BlockingIOError:
            pass

    def _look(self):
        """CPU time and memory of a run that has been going for a while."""
        if "cpuacct" in self.groups:
            if int(self.groups["cpuacct"].read("cpuacct.usage")) / 1e9 > self.limits.cpu:
                self.stop("TL")
        if "memory" in self.groups:
            if _oom_kills(self.groups["memory"]):
                self.stop("ML")
        else:
            kb = _tree_rss_kb(self.process.pid)
            self.sampled_kb = max(self.sampled_kb, kb)
            if kb > self.limits.memory_mb * 1024:
                self.stop("ML")


def _oom_kills(group):
    """Processes of the memory group killed at its limit."""
    for line in group.read("memory.oom_control").splitlines():
        key, value = line.split()
        if key == "oom_kill":
            return int(value)
    return 0


def _cpu_of(pid):
    """The CPU time a process has used so far, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        return None


def _setup_cpu(init, joined):
    """The CPU time the sandbox's first process spent in the groups making
    the sandbox, once it has started the program (it then only waits); None
    before that."""
    try:
        with open(f"/proc/{init}/task/{init}/children") as f:
            if not f.read().split():
                return None
    except OSError:
        return 0.0  # gone already: the program ended before it was seen
    now = _cpu_of(init)
    return 0.0 if now is None or joined is None else max(0.0, now - joined)


def _tree_rss_kb(root):
    """The resident memory of the processes below root (root excluded: it is
    bubblewrap or the shell that became the program, counted by itself)."""
    total, todo, seen = 0, [root], set()
    while todo:
        pid = todo.pop()
        if pid in seen:
            continue
        seen.add(pid)
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:") and (pid != root or not _is_bwrap(pid)):
                        total += int(line.split()[1])
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/children") as f:
                    todo += [int(c) for c in f.read().split()]
        except (OSError, ValueError):
            pass
    return total


def _is_bwrap(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip() == "bwrap"
    except OSError:
        return False


def _verdict(watch, problem, work, limits, groups):
    run = Run(wall=watch.wall, stderr_tail=watch.stderr_tail.decode(errors="replace"))
    status, usage = watch.status, watch.usage
    if "cpuacct" in groups:
        run.cpu = max(0.0, int(groups["cpuacct"].read("cpuacct.usage")) / 1e9 -
                      (watch.setup_cpu or 0.0))
    else:
        run.cpu = usage.ru_utime + usage.ru_stime
    out_of_memory = False
    if "memory" in groups:
        run.rss_kb = int(groups["memory"].read("memory.max_usage_in_bytes")) // 1024
        out_of_memory = _oom_kills(groups["memory"]) > 0
    else:
        run.rss_kb = watch.sampled_kb
    process_limit = "pids" in groups and \
        groups["pids"].read("pids.events").split()[-1] != "0"

    # What ended the program: a signal number or an exit status.
    signalled = exit_status = None
    if watch.status_r is not None:
        if watch.exit_code is None:
            if watch.stopped:
                signalled = signal.SIGKILL
            else:
                raise RuntimeError("the sandbox failed: " + run.stderr_tail.strip()[-500:])
        elif watch.exit_code > 128:
            signalled = watch.exit_code - 128
        else:
            exit_status = watch.exit_code
    elif os.WIFSIGNALED(status):
        signalled = os.WTERMSIG(status)
    else:
        exit_status = os.WEXITSTATUS(status)

    # SIGXCPU comes at the soft limit, SIGKILL at the hard one.
    by_cpu = signalled == signal.SIGXCPU or (signalled == signal.SIGKILL and
                                             run.cpu >= limits.cpu)
    if watch.stopped == "ML" or out_of_memory or run.rss_kb > limits.memory_mb * 1024:
        run.verdict = "ML"
        run.message = f"{run.rss_kb / 1024:.0f} MiB resident"
        if out_of_memory:
            run.message += f", stopped at the limit of {limits.memory_mb} MiB"
        return run
    if watch.stopped == "TL" or run.cpu > limits.cpu or by_cpu:
        run.verdict = "TL"
        run.message = f"{run.cpu:.2f} s of CPU, {watch.wall:.2f} s of wall time"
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
    output, problem_text = _read_output(os.path.join(work, problem + ".out"), limits)
    if problem_text:
        run.message = problem_text
        return run
    run.verdict = "OK"
    run.output = output
    return run


def _read_output(path, limits):
    """(bytes, None), or (None, why the output cannot be taken): only a
    regular file with no other link, at most the output limit plus one byte."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_NOCTTY)
    except FileNotFoundError:
        return None, "no output file"
    except OSError as e:
        if e.errno == errno.ELOOP:
            return None, "the output file is a symbolic link"
        return None, f"the output file cannot be opened: {e.strerror}"
    try:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            return None, "the output file is not a regular file"
        if info.st_nlink != 1:
            return None, "the output file has other links"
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
    if size >= cap:
        return None, f"output limit exceeded ({limits.output_mb} MiB)"
    return b"".join(chunks), None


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
