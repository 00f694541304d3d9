"""The runner's memory of past runs: every judged run's result, keyed by the
content of all that decides it (the program binary, or a script and its
interpreter, the input, the answer, the checker, the limits, and the code
that judges and classifies a run), in one JSON file under the build folder.

A result near the time limit is measurement, not fact: whether a cached
result may stand for a new run is timing.classify's to say (trusted).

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

from model import run as model_run
from model.digests import Digests  # noqa: F401  (the runner's, named here)
from model import timing
from model import verdict
from sandbox import judge

KEPT = 4             # results kept per run (program and test)
HERE = os.path.dirname(os.path.abspath(__file__))
# The code that decides a result: the judge and its run guard, the rules
# that read a run against its limits, the runner that applies them and this
# cache. A change to any of them invalidates every result.
SANDBOX = os.path.dirname(os.path.abspath(judge.__file__))
CODE_SOURCES = sorted(os.path.join(SANDBOX, f) for f in os.listdir(SANDBOX)
                      if f.endswith(".py")) + \
    [judge.GUARD_SOURCE, os.path.abspath(timing.__file__), os.path.abspath(model_run.__file__),
     os.path.abspath(verdict.__file__), os.path.join(os.path.dirname(HERE), "matrix", "runner.py"),
     os.path.abspath(__file__)]

# A run as the matrix keeps it: for a program run to the extended limit,
# also its verdict there (at_double).
Result = model_run.Run


def judge_identity(digest, mode=None):
    """What of the code decides a verdict: its sources and, where the judge
    says so, how it isolates a run (mode: that of the machine that made the
    run, by default this one's)."""
    if mode is None:
        mode = getattr(judge, "sandbox", None)
        mode = mode() if callable(mode) else ""
    return [digest(path) for path in CODE_SOURCES] + [str(mode)]


def run_key(digest, problem, binary, input_path, answer_path, checker, limits, mode=None):
    parts = [problem, digest(binary), digest(input_path), digest(answer_path),
             digest(checker), sorted(dataclasses.asdict(limits).items())] + \
        judge_identity(digest, mode)
    command = judge.command(binary)
    if len(command) > 1:  # a script: its interpreter decides too
        parts.append(digest(os.path.realpath(command[0])))
    return hashlib.sha256(json.dumps(parts).encode()).hexdigest()


def cell_key(digest, p, prog, test, mode=None):
    """run_key of the matrix's run of prog on test: under the limits of the
    program's language, extended where it may be TL."""
    return run_key(digest, p.name, p.binary(prog), p.input_path(test), p.answer_path(test),
                   p.checker, p.limits_for(prog).for_run(p.may_time_out(prog)), mode)


def trusted(record, limits):
    """Whether a cached result may stand for a new run under limits (the
    problem's limits, not the extended ones a run may have had)."""
    return timing.classify(record["verdict"], record["cpu"], record["wall"], limits.cpu,
                           record.get("cpu_limit", limits.cpu)).trusted


def to_record(run, cpu_limit):
    record = dataclasses.asdict(run)
    record["output"] = None if run.output is None else base64.b64encode(run.output).decode()
    record["cpu_limit"] = cpu_limit
    return record


def from_record(record):
    fields = {f.name for f in dataclasses.fields(Result)}
    run = Result(**{k: v for k, v in record.items() if k in fields})
    if run.output is not None:
        run.output = base64.b64decode(run.output)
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
            json.dump({"runs": runs, "times": self.times}, f)
        os.replace(temp, self.path)
