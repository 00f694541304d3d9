"""A problem's declared tests of its own validator and checker, as Polygon
keeps them: package/<problem>/selftests.txt, one a line, its files in
package/<problem>/selftests/:

  validator valid FILE [GROUP]     the validator accepts FILE (with
                                   --group GROUP when given)
  validator invalid FILE [GROUP]   the validator refuses FILE
  checker VERDICT INPUT OUTPUT [ANSWER]
                                   the checker (the problem's own, or the
                                   token comparison) gives VERDICT, one of
                                   OK, WA, PE (presentation error) or FAIL
                                   (the checker's own failure), to OUTPUT
                                   on INPUT; without ANSWER the answer is
                                   the main solution's output on INPUT

The runner runs them before it makes the tests, again whenever the file,
a file it names, the validator, the checker or the main solution changes,
and lists every declaration that does not hold, each with its line."""
import os
import subprocess
import tempfile

from model import package
from model.verdict import Verdict
from prepare import prepare
from sandbox import judge

FILE = "selftests.txt"
FOLDER = "selftests"
CHECKER_VERDICTS = (Verdict.OK, Verdict.WA, "PE", "FAIL")
LINES = {"validator": "validator valid|invalid FILE [GROUP]",
         "checker": "checker OK|WA|PE|FAIL INPUT OUTPUT [ANSWER]"}


def read(p):
    """[(line, kind, verdict, files, group)] of the problem's declared tests;
    PackageError with every line that cannot be read."""
    path = os.path.join(p.root, FILE)
    if not os.path.isfile(path):
        return []
    declared, errors = [], []
    for number, text in package._lines(path):
        kind, *values = text.split()
        where = p.where(FILE, number)
        if kind == "validator" and len(values) in (2, 3) and values[0] in ("valid", "invalid"):
            files, group = values[1:2], (values[2] if len(values) == 3 else None)
            if group is not None and group not in p.groups:
                errors.append(f"{where}: unknown group {group} (the groups are "
                              f"{' '.join(p.groups)})")
                continue
        elif kind == "checker" and len(values) in (3, 4) and values[0] in CHECKER_VERDICTS:
            files, group = values[1:], None
        else:
            expected = LINES.get(kind, " or ".join(f"'{line}'" for line in LINES.values()))
            errors.append(f"{where}: cannot read '{text}': expected "
                          f"{expected if kind not in LINES else repr(expected)}")
            continue
        missing = [f for f in files if not os.path.isfile(os.path.join(p.root, FOLDER, f))]
        if missing:
            errors.append(f"{where}: no file {', '.join(shown(p, f) for f in missing)}")
            continue
        declared.append((number, kind, values[0], files, group))
    if errors:
        raise package.PackageError("\n".join(errors))
    return declared


def shown(p, name):
    return package.shown(os.path.join(p.root, FOLDER, name))


def _key(p, declared):
    paths = [os.path.join(p.root, FILE), p.tool("validator"), p.checker, p.binary(p.main)]
    paths += [os.path.join(p.root, FOLDER, f) for _, _, _, files, _ in declared for f in files]
    return prepare.files_digest(paths)


def _validator(p, number, verdict, name, group):
    with open(os.path.join(p.root, FOLDER, name), "rb") as f:
        data = f.read()
    command = [p.tool("validator")] + (["--group", group] if group else [])
    done = subprocess.run(command, input=data, capture_output=True, timeout=120)
    said = (done.stderr or done.stdout).decode(errors="replace").strip()
    against = f" for group {group}" if group else ""
    if done.returncode not in (0, 1):
        return (f"{p.where(FILE, number)}: the validator failed on {shown(p, name)}{against} "
                f"(exit status {done.returncode}): {said}")
    if verdict == "valid" and done.returncode != 0:
        return (f"{p.where(FILE, number)}: the validator refuses {shown(p, name)}{against}, "
                f"which it must accept: {said}")
    if verdict == "invalid" and done.returncode == 0:
        return (f"{p.where(FILE, number)}: the validator accepts {shown(p, name)}{against}, "
                f"which it must refuse")
    return None


def _checker(p, number, verdict, files, work):
    where = p.where(FILE, number)
    given, output = (os.path.join(p.root, FOLDER, f) for f in files[:2])
    if len(files) == 3:
        answer = os.path.join(p.root, FOLDER, files[2])
    else:
        run = judge.execute(p.binary(p.main), p.name, given, p.limits_for(p.main))
        if run.verdict != Verdict.OK:
            return (f"{where}: the main solution {p.main} fails on {shown(p, files[0])}: "
                    f"{run.verdict} {run.message}")
        answer = os.path.join(work, f"{number}.ans")
        with open(answer, "wb") as f:
            f.write(run.output)
    with open(output, "rb") as f:
        data = f.read()
    try:
        ok, message = judge.check(p.checker, given, data, answer)
        got = Verdict.OK if ok else \
            "PE" if message.startswith("presentation error:") else Verdict.WA
    except RuntimeError as e:
        got, message = "FAIL", str(e)
    if got == verdict:
        return None
    checker = package.shown(p.checker_source) if p.checker_source else "the token comparison"
    return (f"{where}: the checker ({checker}) gives {got}, not {verdict}, to "
            f"{shown(p, files[1])} on {shown(p, files[0])}: {message}")


def run(p, log=print):
    """Runs every declared test of p that anything it depends on has changed
    for; PackageError listing every one that does not hold."""
    declared = read(p)
    stamp = os.path.join(p.out_dir, "selftests.key")
    if not declared:
        return
    key = _key(p, declared)
    try:
        with open(stamp) as f:
            if f.read() == key:
                return
    except FileNotFoundError:
        pass
    errors = []
    with tempfile.TemporaryDirectory(prefix="selftests.") as work:
        for number, kind, verdict, files, group in declared:
            if kind == "validator":
                error = _validator(p, number, verdict, files[0], group)
            else:
                error = _checker(p, number, verdict, files, work)
            if error:
                errors.append(error)
    if errors:
        raise package.PackageError("\n".join(errors))
    os.makedirs(p.out_dir, exist_ok=True)
    with open(stamp, "w") as f:
        f.write(key)
    counts = [f"{sum(d[1] == kind for d in declared)} of the {kind}"
              for kind in LINES if any(d[1] == kind for d in declared)]
    log(f"{p.name}: the declared tests hold ({', '.join(counts)})")
