"""Preparing a problem's tests: every test of the plan generated (or copied
from its sample), validated, placed in the groups whose bounds it
satisfies, and answered by the main solution under the problem's limits
(and accepted by the problem's own checker), each made again only when
something it is made from has changed."""
import concurrent.futures
import hashlib
import json
import os
import subprocess

from model import package
from model.digests import file_digest
from model.run import describe_signal
from model.verdict import Verdict
from sandbox import judge


def files_digest(paths):
    """SHA-256 of the paths and their files' digests (a missing file has none)."""
    found = [[path, file_digest(path) if os.path.exists(path) else None] for path in paths]
    return hashlib.sha256(json.dumps(found).encode()).hexdigest()


def _test_keys(p):
    """Per test of the plan, the digest of all its files are made from: its
    line, its sample, the generator, the validator, the main solution, the
    checker (which must accept each answer) and the groups. Not the limits:
    a main solution they stop shows in the matrix, and a limit changed and
    changed back makes no test again."""
    common = files_digest([p.tool("generator"), p.tool("validator"), p.binary(p.main), p.checker])
    setting = json.dumps([common, p.groups])
    keys = {}
    for t in p.tests:
        kind, *rest = t.source.split()
        sample = [os.path.join(p.root, "samples", rest[0] + ".in")] if kind == "sample" else []
        keys[t.name] = files_digest(sample) + json.dumps([setting, t.source, t.groups, t.example])
        keys[t.name] = hashlib.sha256(keys[t.name].encode()).hexdigest()
    return keys


def read_source(p, source, label):
    """The bytes of "sample NAME" or "generator ARGS"; label starts the
    message of a failure."""
    kind, *rest = source.split()
    if kind == "sample":
        path = os.path.join(p.root, "samples", rest[0] + ".in")
        if not os.path.exists(path):
            raise package.PackageError(f"{label}: no sample file {package.shown(path)}")
        with open(path, "rb") as f:
            return f.read()
    done = subprocess.run([p.tool("generator")] + rest, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120)
    if done.returncode != 0:
        said = done.stderr.decode(errors="replace").strip()
        if done.returncode < 0:
            said = f"the generator was {describe_signal(-done.returncode)}" + \
                (f": {said}" if said else "")
        raise package.PackageError(f"{label} ({source}): "
                           f"{said or f'the generator ended with exit status {done.returncode}'}")
    return done.stdout


def make_input(p, test):
    """The bytes of a test of the plan."""
    return read_source(p, test.source, p.where("tests.txt", test.line))


def validate(p, data, groups):
    """None when data is a valid test of every group, else the first
    validator message."""
    for g in groups:
        done = subprocess.run([p.tool("validator"), "--group", g], input=data,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        if done.returncode != 0:
            message = (done.stderr or done.stdout).decode(errors="replace").strip()
            return f"group {g}: {message}"
    return None


def groups_of(p, data):
    """The groups a test belongs to: every subtask whose bounds it satisfies,
    or the complete group (the last one) alone when it satisfies none."""
    inside = [g for g in p.groups[:-1] if validate(p, data, [g]) is None]
    return inside or [p.complete]


def prepare(p, jobs, log=print, pool=None):
    """Generates, validates and answers every test that anything it is made
    from has changed for since the last time, and says how many. The work
    goes to pool (any object with submit(fn, arg) returning a future) when
    given, else to a pool of its own of jobs threads. Every failing test is
    reported, not only the first."""
    keys = _test_keys(p)
    os.makedirs(p.test_dir, exist_ok=True)

    def made(test):
        try:
            with open(os.path.join(p.test_dir, test.name + ".key")) as f:
                return f.read() == keys[test.name] and os.path.exists(p.answer_path(test))
        except FileNotFoundError:
            return False

    again = [t for t in p.tests if not made(t)]
    names = {t.name for t in p.tests if t not in again}
    for f in os.listdir(p.test_dir):
        if os.path.splitext(f)[0] not in names:
            os.unlink(os.path.join(p.test_dir, f))
    if not again:
        return

    def one(test):
        data = make_input(p, test)
        problem = validate(p, data, test.groups)
        place = p.where("tests.txt", test.line)
        if problem:
            raise package.PackageError(f"{place} ({test.source}) fails validation: {problem}")
        belongs = groups_of(p, data)
        if belongs != test.groups:
            raise package.PackageError(package.misplaced(p, test, belongs))
        with open(p.input_path(test), "wb") as f:
            f.write(data)
        with open(os.path.join(p.test_dir, test.name + ".plan"), "w") as f:
            mark = " example" if test.example else ""
            f.write(f"{','.join(test.groups)}{mark} {test.source}\n")
        run = judge.execute(p.binary(p.main), p.name, p.input_path(test), p.limits_for(p.main))
        if run.verdict != Verdict.OK:
            raise package.PackageError(f"{place} ({test.source}): the main solution {p.main} "
                                       f"fails: {run.verdict} {run.message}")
        with open(p.answer_path(test), "wb") as f:
            f.write(run.output)
        if p.checker_source:
            try:
                ok, message = judge.check(p.checker, p.input_path(test), run.output,
                                          p.answer_path(test))
            except RuntimeError as e:
                raise package.checker_failure(p, e, f"{place} (test {test.name}, {test.source}), "
                                                    f"the answer of the main solution {p.main}")
            if not ok:
                raise package.PackageError(f"{place} ({test.source}): the checker "
                                           f"{package.shown(p.checker_source)} rejects the main "
                                           f"solution's answer: {message}")
        with open(os.path.join(p.test_dir, test.name + ".key"), "w") as f:
            f.write(keys[test.name])

    def wait(futures):
        errors, failed_alike = [], {}
        for future in futures:
            try:
                future.result()
            except package.CheckerFailure as e:  # one message, however many tests it fails on
                if e.how not in failed_alike:
                    errors.append(str(e))
                failed_alike[e.how] = failed_alike.get(e.how, 0) + 1
            except package.PackageError as e:
                errors.append(str(e))
        for how, count in failed_alike.items():
            if count > 1:
                errors.append(f"(the checker ended so on {count - 1} more "
                              f"test{'' if count == 2 else 's'})")
        return errors

    if pool is None:
        with concurrent.futures.ThreadPoolExecutor(jobs) as own:
            errors = wait([own.submit(one, t) for t in again])
    else:
        errors = wait([pool.submit(one, t) for t in again])
    if errors:
        raise package.PackageError("\n".join(errors))
    kept = len(p.tests) - len(again)
    count = f"{len(again)} test{'' if len(again) == 1 else 's'}"
    log(f"{p.name}: made {count} again, {kept} unchanged" if kept else
        f"{p.name}: made {count} (generated, validated and answered)")
