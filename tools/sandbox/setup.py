"""What the machine offers the judge, found once per judge process: bubblewrap,
the control groups it may create, the run guard; the judge's folder, the
file system every sandboxed run sees, and the command line and environment
of a program."""
import atexit
import collections
import fcntl
import hashlib
import itertools
import os
import queue
import shutil
import subprocess
import tempfile
import threading

from sandbox import folders, groups

# A program whose name ends in .py is a Python program, run by Debian's
# interpreter (in /usr, which every run sees); -I keeps the environment and
# the user's site folder out of it.
PYTHON = ["/usr/bin/python3", "-I"]
MIB = 1 << 20
SANDBOX_UID = 65534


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


class Setup:
    """What the machine offers the judge, found once per judge process, and
    the judge's folder: the run guard, and the run folders of runs without
    bubblewrap."""

    def __init__(self):
        self.root = os.geteuid() == 0
        top = tempfile.gettempdir()
        if self.root:
            # The unprivileged user must reach the run guard.
            top = next((t for t in (top, "/tmp", "/var/tmp", "/dev/shm")
                        if folders.traversable_by_others(t)), top)
        folders.remove_stale(top)
        self.folder = tempfile.mkdtemp(prefix=folders.FOLDER_PREFIX, dir=top)
        # The lock file gets its name only once it is locked: another judge
        # starting at the same moment never finds it unlocked.
        self.lock_fd = os.open(os.path.join(self.folder, "lock.new"),
                               os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
        fcntl.flock(self.lock_fd, fcntl.LOCK_EX)
        os.rename(os.path.join(self.folder, "lock.new"), os.path.join(self.folder, "lock"))
        atexit.register(folders.remove_tree, self.folder)
        if self.root:
            os.chmod(self.folder, 0o711)
        self.counter = itertools.count()
        self.lock = threading.Lock()
        self.guard = None
        self.standing, self.free = [], []    # standing sandboxes, and those not in use
        self.copies = collections.OrderedDict()  # (file's identity) -> its copy
        atexit.register(self.close_standing)
        self.bwrap = shutil.which("bwrap")
        if self.bwrap and not self._bwrap_works():
            self.bwrap = None
        try:
            self.parents = groups.parents()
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
            done = subprocess.run([self.bwrap] + mounts() + ["--", "/bin/true"],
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

    def readable_copy(self, path, gone=None):
        """The file at path as a file in the judge's folder that every user
        may run: a second link to it where that user may already, else a
        copy; the same one while the file stays the same. gone: a copy found
        missing, made again."""
        info = os.stat(path)
        identity = (os.path.realpath(path), info.st_dev, info.st_ino, info.st_size,
                    info.st_mtime_ns)
        with self.lock:
            copy = self.copies.get(identity)
            if copy and copy == gone:
                del self.copies[identity]
            elif copy:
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
        with self.lock:
            # Under the lock, as a standing sandbox links the copy under it:
            # a copy replaced while it is being linked (a file with no name
            # left) could not be linked. Another thread's copy made meanwhile
            # stays; this one goes.
            made = self.copies.get(identity)
            if made and made != gone and os.path.exists(made):
                os.unlink(temp)
                self.copies.move_to_end(identity)
                return made
            os.replace(temp, copy)
            # At the end, so that the copy just made is not the one to go.
            self.copies[identity] = copy
            self.copies.move_to_end(identity)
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
            return f"{groups.GROUP_PREFIX}{os.getpid()}.{groups.TOKEN}.{next(self.counter)}"

    def close_standing(self):
        with self.lock:
            standing, self.standing, self.free = self.standing, [], []
        for s in standing:
            s.socket.close()   # all of them end at once
        for s in standing:
            s.close()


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
                pass  # left for groups.remove_stale when this judge is gone
            finally:
                self.queue.task_done()

    def finish(self):
        if self.thread is not None:
            self.queue.join()


remover = _Remover()
_setup = None
_setup_lock = threading.Lock()


def get():
    global _setup
    with _setup_lock:
        if _setup is None:
            _setup = Setup()
        return _setup


def sandbox():
    """"sandbox: full", or what is missing and what replaces it."""
    setup = get()
    if not setup.missing:
        return "sandbox: full"
    guarded = "bwrap" not in setup.missing
    return "sandbox: " + "; ".join(_MISSING_TEXT[piece][0 if guarded else 1]
                                   for piece in setup.missing)


def mounts():
    """The file system of every run, before its own folder: the system's
    programs and libraries read-only, a private /proc (its kernel settings
    read-only) and two devices; no capabilities, no user namespace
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
    # Two devices rather than bubblewrap's whole minimal /dev, which costs
    # more mounts per run; not /dev/zero, whose shared mappings are memory
    # no descriptor shows.
    for device in ("/dev/null", "/dev/urandom"):
        args += ["--dev-bind", device, device]
    return args + ["--symlink", "/proc/self/fd", "/dev/fd"]


def command(program):
    """The command line that runs a program at path program."""
    return PYTHON + [program] if program.endswith(".py") else [program]


def environment():
    # HOME set: Python looks for the user's folder at its start, and without
    # HOME asks the C library, which would open a socket to the name service.
    env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C", "HOME": "/"}
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    return env
