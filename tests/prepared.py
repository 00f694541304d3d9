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


def firm_timeouts(p):
    """{(program, test number): CPU seconds} of the runs make's matrix
    judged TL at the extended limit too (twice the program's), and the CPU
    time each had taken when stopped: from the build's cache of results,
    the runs the runner itself would take from it. A test that needs a run
    only to learn that the program exceeds a limit below that takes it from
    here, in place of judging it again; without the cache, none."""
    from cluster import runcache
    from model.digests import Digests
    from model.verdict import Verdict
    cache = runcache.Cache(os.path.join(p.build, "cache", "runs.json"))
    digest = Digests()
    found = {}
    for prog in p.expectations:
        if not (p.may_time_out(prog) and os.path.exists(p.binary(prog))):
            continue
        for t in p.tests:
            if not (os.path.exists(p.input_path(t)) and os.path.exists(p.answer_path(t))):
                continue
            run = cache.get(runcache.cell_key(digest, p, prog, t), p.limits_for(prog))
            if run is not None and run.verdict == Verdict.TL and run.at_double == Verdict.TL:
                found[(prog, t.number)] = run.cpu
    return found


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
