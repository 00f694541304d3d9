"""The judge's control groups: one memory group and one process group per
run, created below a group the judge may create groups in (version 1, one
controller's hierarchy, or the unified version 2), and the groups judges
that were killed left behind."""
import errno
import os
import signal
import time


class Group:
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
TOKEN = os.urandom(4).hex()


def parents(mountinfo="/proc/self/mountinfo", own="/proc/self/cgroup"):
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
    remove_stale(parent)
    try:
        Group(parent, f"{GROUP_PREFIX}{os.getpid()}.{TOKEN}.probe", version).remove()
        return True
    except OSError:
        return False


STALE_GROUP = 600  # seconds after which an empty group of a judge is left over


def remove_stale(parent):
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
