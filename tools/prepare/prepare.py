"""Preparing a problem's tests: every test of the plan generated (or copied
from its sample), validated, placed in the groups whose bounds it
satisfies, and answered by the main solution under the problem's limits
(and accepted by the problem's own checker), each made again only when
something it is made from has changed."""
import concurrent.futures
import hashlib
import json
import os

from model import package
from sandbox import judge


def files_digest(paths):
    """SHA-256 of the paths and the contents of files (a missing one has none)."""
    h = hashlib.sha256()
    for path in paths:
        h.update(path.encode() + b"\0")
        if os.path.exists(path):
            with open(path, "rb") as f:
                h.update(f.read())
        h.update(b"\0")
    return h.hexdigest()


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
        data = package.make_input(p, test)
        problem = package.validate(p, data, test.groups)
        place = p.where("tests.txt", test.line)
        if problem:
            raise package.PackageError(f"{place} ({test.source}) fails validation: {problem}")
        belongs = package.groups_of(p, data)
        if belongs != test.groups:
            raise package.PackageError(f"{place} ({test.source}) belongs to "
                                       f"{','.join(belongs)} but the plan lists it in "
                                       f"{','.join(test.groups)}")
        with open(p.input_path(test), "wb") as f:
            f.write(data)
        with open(os.path.join(p.test_dir, test.name + ".plan"), "w") as f:
            mark = " example" if test.example else ""
            f.write(f"{','.join(test.groups)}{mark} {test.source}\n")
        run = judge.execute(p.binary(p.main), p.name, p.input_path(test), p.limits_for(p.main))
        if run.verdict != "OK":
            raise package.PackageError(f"{place} ({test.source}): the main solution {p.main} "
                                       f"fails: {run.verdict} {run.message}")
        with open(p.answer_path(test), "wb") as f:
            f.write(run.output)
        if p.checker_source:
            ok, message = judge.check(p.checker, p.input_path(test), run.output,
                                      p.answer_path(test))
            if not ok:
                raise package.PackageError(f"{place} ({test.source}): the checker "
                                           f"{package.shown(p.checker_source)} rejects the main "
                                           f"solution's answer: {message}")
        with open(os.path.join(p.test_dir, test.name + ".key"), "w") as f:
            f.write(keys[test.name])

    def wait(futures):
        errors = []
        for future in futures:
            try:
                future.result()
            except package.PackageError as e:
                errors.append(str(e))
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
