"""The runner's memory of past runs: every judged run's result, keyed by the
content of all that decides it (the program binary, or a script and its
interpreter, the input, the answer, the checker, the limits, the judge
itself), in one JSON file under the build folder.

A result near the time limit is measurement, not fact: CPU time grows on a
busy machine. A cached result is therefore trusted only when its CPU time is
more than a factor MARGIN away from the problem's limit on either side, and
when it was not stopped by the wall clock before its CPU time reached the
limit (a sign that the machine was busy); any other result is run again. A TL of a
program run to twice the limit (see runner.py) is trusted: it used more
than MARGIN times the limit.

Beside each run's current result the cache keeps the last few (KEPT) it
had under other keys, so that a limit, a program or a test changed and
changed back is not judged again."""
import base64
import collections
import dataclasses
import hashlib
import json
import os
import threading
import time

from sandbox import judge

MARGIN = 1.5
KEPT = 4             # results kept per run (program and test)
VERSION = 1
# The judge's own sources: a change to any of them invalidates every result.
JUDGE_SOURCES = [os.path.abspath(judge.__file__), judge.GUARD_SOURCE]


class Digests:
    """SHA-256 of files, each read once per (path, size, mtime)."""

    def __init__(self):
        self.known = {}
        self.lock = threading.Lock()

    def __call__(self, path):
        st = os.stat(path)
        stamp = (path, st.st_size, st.st_mtime_ns)
        with self.lock:
            if stamp in self.known:
                return self.known[stamp]
        h = hashlib.sha256()
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                h.update(block)
        with self.lock:
            self.known[stamp] = h.hexdigest()
        return self.known[stamp]


def judge_identity(digest):
    """What of the judge decides a verdict: its sources and, where the judge
    says so, how it isolates a run."""
    mode = getattr(judge, "sandbox", None)
    mode = mode() if callable(mode) else ""
    return [digest(path) for path in JUDGE_SOURCES] + [str(mode)]


def run_key(digest, problem, binary, input_path, answer_path, checker, limits):
    parts = [VERSION, problem, digest(binary), digest(input_path), digest(answer_path),
             digest(checker), sorted(dataclasses.asdict(limits).items())] + \
        judge_identity(digest)
    command = judge.command(binary)
    if len(command) > 1:  # a script: its interpreter decides too
        parts.append(digest(os.path.realpath(command[0])))
    return hashlib.sha256(json.dumps(parts).encode()).hexdigest()


def stopped_by_wall(verdict, cpu, wall, limits):
    """A TL that the wall clock ended before the CPU time ran out: the run
    waited for a core, on a busy machine."""
    return verdict == "TL" and cpu < limits.cpu and wall >= limits.wall


def trusted(record, limits):
    """Whether a cached result may stand for a new run under limits (the
    problem's limits, not the extended ones a run may have had)."""
    cpu = record["cpu"]
    ran_under = dataclasses.replace(limits, cpu=record.get("cpu_limit", limits.cpu))
    if stopped_by_wall(record["verdict"], cpu, record["wall"], ran_under) and cpu < limits.cpu:
        return False  # the verdict at the limit itself is unknown
    return not (limits.cpu / MARGIN <= cpu <= limits.cpu * MARGIN)


def to_record(run, cpu_limit):
    record = dataclasses.asdict(run)
    record["output"] = None if run.output is None else base64.b64encode(run.output).decode()
    record["at_double"] = getattr(run, "at_double", None)
    record["cpu_limit"] = cpu_limit
    return record


def from_record(record):
    fields = {f.name for f in dataclasses.fields(judge.Run)}
    run = judge.Run(**{k: v for k, v in record.items() if k in fields})
    if run.output is not None:
        run.output = base64.b64decode(run.output)
    run.at_double = record.get("at_double")
    return run


class Cache:
    def __init__(self, path, fresh=False):
        self.path = path
        self.fresh = fresh
        self.runs = {}       # key -> record (with its "problem", "name" and "used")
        self.times = {}      # "problem/program/test" -> CPU seconds last measured
        self.used = {}       # the records of this invocation
        self.now = time.time()
        self.lock = threading.Lock()
        if os.path.exists(path):
            try:
                with open(path) as f:
                    data = json.load(f)
                if data.get("version") == VERSION:
                    self.runs, self.times = data["runs"], data["times"]
            except (ValueError, KeyError):
                pass  # an unreadable cache is an empty one

    def get(self, key, limits):
        record = None if self.fresh else self.runs.get(key)
        if record is None or not trusted(record, limits):
            return None
        with self.lock:
            self.used[key] = record
        return from_record(record)

    def put(self, key, problem, name, run, cpu_limit):
        record = to_record(run, cpu_limit)
        record["problem"] = problem
        record["name"] = name
        with self.lock:
            self.used[key] = record
            self.times[name] = run.cpu

    def estimate(self, name):
        return self.times.get(name)

    def save(self, problems):
        """Keeps this invocation's results for the problems it ran, with up
        to KEPT - 1 earlier ones of each of its runs, and the other
        problems' results as they were."""
        runs = {k: r for k, r in self.runs.items() if r.get("problem") not in problems}
        earlier = collections.defaultdict(list)
        for k, r in self.runs.items():
            if r.get("problem") in problems and k not in self.used and "name" in r:
                earlier[r["name"]].append((r.get("used", 0), k, r))
        for k, r in self.used.items():
            runs[k] = dict(r, used=self.now)
            for _, old_key, old in sorted(earlier.pop(r.get("name"), []), reverse=True)[:KEPT - 1]:
                runs[old_key] = old
        if runs.keys() == self.runs.keys() and all(self.runs[k] is r for k, r in self.used.items()):
            return  # nothing new: every result from the cache, none dropped
        os.makedirs(os.path.dirname(self.path), exist_ok=True)
        temp = self.path + f".{os.getpid()}"
        with open(temp, "w") as f:
            json.dump({"version": VERSION, "runs": runs, "times": self.times}, f)
        os.replace(temp, self.path)
