"""The package's tests, generated, validated and answered in the build folder
as `make` leaves them; tests that need them call ready() first. A lock keeps
two tests of one suite from making them at the same time."""
import fcntl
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


def sha256(data):
    """The SHA-256 (hex) of an output's bytes; no output file reads as empty."""
    from model.digests import bytes_digest
    return bytes_digest(data or b"")


def output_digest(run):
    """sha256() of the whole output of a run make's matrix judged: the
    digest the matrix keeps of every output file, that of an empty output
    for a run that wrote none."""
    return run.output_sha256 or sha256(None)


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
