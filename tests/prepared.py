"""The package's tests, generated, validated and answered in the build folder
as `make` leaves them; tests that need them call ready() first. A lock keeps
two tests of one suite from making them at the same time."""
import fcntl
import hashlib
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(os.environ.get("BUILD_DIR", os.path.join(ROOT, "build")))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from model import package  # noqa: E402
from prepare import prepare  # noqa: E402


def jobs():
    """Parallel runs inside one test: JOBS from make, else the cores."""
    try:
        return max(1, int(os.environ.get("JOBS", "")))
    except ValueError:
        return os.cpu_count() or 2


def load():
    """Every problem's package, as the plan describes it."""
    return [package.load(os.path.join(ROOT, "package"), name, BUILD)
            for name in package.problems()]


def right_outputs(p, count=3):
    """(test, output) of every program expected OK everywhere on the first
    count tests: right answers, not all of them the answer's bytes where
    the problem's checker accepts several."""
    from sandbox import judge
    found = []
    for prog in sorted(p.expectations):
        if p.expected_ok(prog):
            for t in p.tests[:count]:
                run = judge.execute(p.binary(prog), p.name, p.input_path(t), p.limits)
                assert run.verdict == "OK", (prog, t.name, run.verdict, run.message)
                found.append((t, run.output))
    return found


def matrix_runs(p):
    """{(program, test number): (Run, Limits)} of make's matrix: each run the
    build's cache of results holds for a program of p on a made test (the
    runs the runner itself would take from it) and the limits it was made
    under, those of the program's language, extended where it may be TL.
    Without the cache, none."""
    from cluster import runcache
    from model.digests import Digests
    path = os.path.join(p.build, "cache", "runs.json")
    if not os.path.exists(path):
        return {}
    cache = runcache.Cache(path)
    digest = Digests()
    found = {}
    for prog in p.expectations:
        if not os.path.exists(p.binary(prog)):
            continue
        limits = p.limits_for(prog)
        for t in p.tests:
            if not (os.path.exists(p.input_path(t)) and os.path.exists(p.answer_path(t))):
                continue
            run = cache.get(runcache.cell_key(digest, p, prog, t), limits)
            if run is not None:
                found[(prog, t.number)] = (run, limits.for_run(p.may_time_out(prog)))
    return found


def firm_timeout(run):
    """Whether make's matrix judged run TL at the extended limit too (twice
    the program's). A test that needs a run only to learn that the program
    exceeds a limit no higher than the CPU time run took takes that from
    here, in place of judging the run again."""
    from model.verdict import Verdict
    return run.verdict == Verdict.TL and run.at_double == Verdict.TL


def whole_output(p, test, run):
    """The whole output of a run make's matrix judged on test: a run that
    passed keeps none, but one judged the answer byte for byte wrote the
    answer; any other keeps its output when no longer than the excerpt the
    matrix keeps (judge.EXCERPT). None where the matrix does not know it."""
    from model.verdict import Verdict, message
    from sandbox import judge
    if run.verdict == Verdict.OK:
        if run.message != message("the answer"):
            return None
        with open(p.answer_path(test), "rb") as f:
            return f.read()
    if run.output is None:
        return b""
    return run.output if len(run.output) <= judge.EXCERPT else None


def sha256(data):
    """The SHA-256 (hex) of an output's bytes; no output file reads as empty."""
    return hashlib.sha256(data or b"").hexdigest()


def output_digest(p, test, run):
    """sha256() of the whole output of a run make's matrix judged on test:
    from its bytes where whole_output() knows them, else the digest the
    matrix kept of them. None where the matrix knows neither."""
    whole = whole_output(p, test, run)
    if whole is not None:
        return sha256(whole)
    return run.output_sha256


def ready():
    """Every problem's package, its tests made in BUILD/package/<problem>/tests."""
    os.makedirs(os.path.join(BUILD, "package"), exist_ok=True)
    problems = []
    with open(os.path.join(BUILD, "package", "tests.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        for p in load():
            prepare.prepare(p, jobs(), log=lambda *_: None)
            problems.append(p)
    return problems
