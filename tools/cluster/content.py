"""Content, not shared folders: what a cluster's runs read goes to the
workers by its digest, and each worker keeps it under that digest.

A problem's tree is the files its runs may read: its built programs
(BUILD/bin/<problem>_*), its made package (tests, answers, generator,
validator, its own checker), the token comparison and the run guard
(BUILD/tools), its Python programs and its package folder. The client
scatters a tree once as one object; a worker lays it out once under
<store>/trees/<its digest>/, each file linked from <store>/objects/<its
digest>, with the paths and file names of the client's build, and judges
a copy of the problem that points there, so messages read as in local runs.
A single file named in a task's arguments (the checker) goes the same
way, as <store>/files/<digest>/<its own name>. What a task makes to keep (a
mutant compiled) goes under <store>/<its kind>/ on a worker (folder()).

The store is pruned when a worker starts (prune()): what no task used for
KEEP_DAYS days goes; using an entry marks it used (its time of change)."""
import dataclasses
import hashlib
import math
import os
import shutil
import stat
import tempfile
import threading
import time

KEEP_DAYS = 7
KINDS = ("objects", "files", "trees", "mutants")   # the store's folders pruned
TOUCH_SECONDS = 3600   # how often a tree in use is marked used again

# True in a cluster's worker (set by its set-up): what tasks make goes to
# the store, not to the folders of the client's build that they name.
on_worker = False

_lock = threading.Lock()
_trees = {}   # tree digest -> the problem on this worker
_touched = {}  # tree digest -> when it was last marked used


def store():
    folder = os.path.join(tempfile.gettempdir(), f"judging-store-{os.getuid()}")
    os.makedirs(folder, mode=0o755, exist_ok=True)
    return folder


def folder(kind, here):
    """Where a task keeps what it makes of a kind: here (a folder of this
    machine's build) when the judging runs on this machine, <store>/<kind>
    on a cluster's worker."""
    return os.path.join(store(), kind) if on_worker else here


def used(path):
    """Marks an entry of the store used now (a file's links share it)."""
    try:
        os.utime(path)
    except OSError:  # pruned meanwhile, or another user's: made again when needed
        pass


def prune(days=KEEP_DAYS):
    """Removes the store's entries that no task used for days; the number
    removed. Other workers may prune or use the store at the same time: an
    entry gone meanwhile is no error, and one being made is new."""
    top = store()
    limit = time.time() - days * 86400
    removed = 0
    for kind in KINDS:
        try:
            names = os.listdir(os.path.join(top, kind))
        except OSError:
            continue
        for name in names:
            path = os.path.join(top, kind, name)
            try:
                st = os.lstat(path)
                if name.startswith(".") or st.st_mtime >= limit:
                    continue
                if stat.S_ISDIR(st.st_mode):
                    shutil.rmtree(path, ignore_errors=True)
                else:
                    os.unlink(path)
            except FileNotFoundError:
                continue
            removed += 1
    return removed


def _digest(data):
    return hashlib.sha256(data).hexdigest()


@dataclasses.dataclass
class Tree:
    """A problem and its files: relative path -> (digest, mode), and the
    bytes by digest."""
    problem: object
    files: dict
    data: dict
    digest: str


@dataclasses.dataclass(frozen=True)
class File:
    """A file named in a task's arguments, shipped by its digest."""
    digest: str
    name: str
    mode: int


def _files_of(p):
    """(relative path in the tree, path here) of every file of p's tree."""
    found = []

    def walk(top, prefix, keep=lambda name: True):
        if not top or not os.path.isdir(top):
            return
        for base, dirs, names in os.walk(top):
            dirs[:] = sorted(d for d in dirs if d != "__pycache__")
            for name in sorted(names):
                path = os.path.join(base, name)
                if keep(name) and os.path.isfile(path):
                    found.append((os.path.join(prefix, os.path.relpath(path, top)), path))
    walk(os.path.join(p.build, "bin"), "build/bin", lambda name: name.startswith(p.name + "_"))
    walk(p.out_dir, f"build/package/{p.name}")
    walk(os.path.join(p.build, "tools"), "build/tools",
         lambda name: name in ("checker", "runguard"))
    walk(p.programs_dir, "programs", lambda name: name.endswith(".py"))
    walk(p.root, "root")
    return found


def tree(p):
    """The problem's tree, read here."""
    files, data = {}, {}
    for relative, path in _files_of(p):
        with open(path, "rb") as f:
            content = f.read()
        digest = _digest(content)
        files[relative] = (digest, os.stat(path).st_mode & 0o777)
        data[digest] = content
    key = _digest(repr((p.name, sorted(files.items()))).encode())
    return Tree(p, files, data, key)


def file(path):
    """(File, its bytes) of a file here."""
    with open(path, "rb") as f:
        content = f.read()
    return File(_digest(content), os.path.basename(path), os.stat(path).st_mode & 0o777), content


def _place(digest, data, mode, target):
    """The object of digest, written once, linked (or copied) at target."""
    objects = os.path.join(store(), "objects")
    os.makedirs(objects, mode=0o755, exist_ok=True)
    obj = os.path.join(objects, f"{digest}.{mode:o}")
    if os.path.exists(target):
        return
    os.makedirs(os.path.dirname(target), mode=0o755, exist_ok=True)
    temp = f"{target}.{os.getpid()}.{threading.get_ident()}"
    if not os.path.exists(obj):
        made = f"{obj}.{os.getpid()}.{threading.get_ident()}"
        with open(made, "wb") as f:
            f.write(data)
        os.chmod(made, mode | 0o444)
        os.replace(made, obj)
    try:
        os.link(obj, temp)
    except OSError:
        # The object replaced by another worker's (a link to the one it
        # replaced fails) or pruned meanwhile, or no links here: a copy.
        with open(temp, "wb") as dst:
            dst.write(data)
        os.chmod(temp, mode | 0o444)
    os.replace(temp, target)


def problem_of(t):
    """On a worker: the problem of tree t, its files laid out here."""
    with _lock:
        known = _trees.get(t.digest)
        top = os.path.join(store(), "trees", t.digest)
        if time.monotonic() - _touched.get(t.digest, -math.inf) > TOUCH_SECONDS:
            used(top)
            _touched[t.digest] = time.monotonic()
        if known is not None:
            return known
        for relative, (digest, mode) in t.files.items():
            _place(digest, t.data[digest], mode, os.path.join(top, relative))
        p = t.problem
        known = dataclasses.replace(
            p, build=os.path.join(top, "build"), root=os.path.join(top, "root"),
            programs_dir=os.path.join(top, "programs") if p.programs_dir else "")
        _trees[t.digest] = known
        return known


def path_of(f, data):
    """On a worker: the path of a shipped file, under its own name."""
    target = os.path.join(store(), "files", f.digest, f.name)
    _place(f.digest, data, f.mode, target)
    used(os.path.dirname(target))
    return target
