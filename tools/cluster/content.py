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
A single file named in a task's arguments (a mutant's binary) goes the
same way, as <store>/files/<digest>/<its own name>."""
import dataclasses
import hashlib
import os
import tempfile
import threading

_lock = threading.Lock()
_trees = {}   # tree digest -> the problem on this worker


def store():
    folder = os.path.join(tempfile.gettempdir(), f"judging-store-{os.getuid()}")
    os.makedirs(folder, mode=0o755, exist_ok=True)
    return folder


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
    if not os.path.exists(obj):
        temp = f"{obj}.{os.getpid()}.{threading.get_ident()}"
        with open(temp, "wb") as f:
            f.write(data)
        os.chmod(temp, mode | 0o444)
        os.replace(temp, obj)
    os.makedirs(os.path.dirname(target), mode=0o755, exist_ok=True)
    if not os.path.exists(target):
        temp = f"{target}.{os.getpid()}.{threading.get_ident()}"
        try:
            os.link(obj, temp)
        except OSError:
            with open(obj, "rb") as src, open(temp, "wb") as dst:
                dst.write(src.read())
            os.chmod(temp, mode | 0o444)
        os.replace(temp, target)


def problem_of(t):
    """On a worker: the problem of tree t, its files laid out here."""
    with _lock:
        known = _trees.get(t.digest)
        if known is not None:
            return known
        top = os.path.join(store(), "trees", t.digest)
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
    return target
