"""The kill matrix: for every program that must fail somewhere and every
killed mutant, the tests that catch it. A program is caught by a test where
its verdict is not OK; a mutant by a test where its verdict is not the
unmutated program's. The programs' verdicts are the matrix's own runs; the
mutants' come from the last `make mutants` (<build>/mutants/killmatrix.json,
each killing test named by the content it was judged on, so a test that
moved in the plan keeps its kills and a test added since is known to be
unjudged)."""
import collections
import hashlib
import json
import os

from model.digests import file_digest
from model.verdict import Verdict

MUTANTS_FILE = os.path.join("mutants", "killmatrix.json")


def digest(*parts):
    """SHA-256 of parts, each as bytes or text, each ended by a NUL."""
    h = hashlib.sha256()
    for part in parts:
        h.update(part if isinstance(part, bytes) else str(part).encode())
        h.update(b"\0")
    return h.hexdigest()


def test_keys(p, checker):
    """A key per test of what a verdict depends on besides the program:
    the input, the answer, the checker and the limits."""
    common = digest(file_digest(checker), p.limits.cpu, p.limits.memory_mb)
    return [digest(file_digest(p.input_path(t)), file_digest(p.answer_path(t)), common)
            for t in p.tests]


def content_keys(p):
    """A key per test of its content alone: the input, the answer and the
    limits. The kill matrix names tests by it, and says apart when the
    mutants were judged with another checker."""
    return [digest(file_digest(p.input_path(t)), file_digest(p.answer_path(t)), p.limits.cpu,
                   p.limits.memory_mb) for t in p.tests]


def write_mutants(path, results):
    """Keeps the killed mutants of results (mutate.py's records), by
    problem and program, beside those of the programs not mutated now."""
    known = read_file(path)
    for res in results:
        entries = []
        for r in res["mutants"]:
            if r["status"] == "not compiled":
                continue
            entries.append({"label": f"{r['file']}:{r['line']} ({r['operator']}) "
                                     f"{r['old']} → {r['new']}",
                            "status": r["status"], "judged": r.get("judged_tests", []),
                            "kills": r.get("kill_tests", [])})
        known.setdefault(res["problem"], {})[res["program"]] = {
            "checker": res.get("checker"), "mutants": entries}
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "w") as f:
        json.dump(known, f)
    os.replace(path + ".tmp", path)


def read_file(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def must_fail(p, prog):
    return not p.expected_ok(prog)


def catches(p, programs, results, build):
    """{(kind, name): [test numbers]} for every program that must fail
    ("program", its name) and every killed mutant ("mutant", its program and
    change), and the number of mutants judged on an older plan or with
    another checker (some of the current tests unjudged for them)."""
    out = {}
    for prog in programs:
        if must_fail(p, prog):
            out[("program", prog)] = [t.number for t in p.tests
                                      if results[prog][t.number].verdict != Verdict.OK]
    stale = 0
    mutants = read_file(os.path.join(build, MUTANTS_FILE)).get(p.name, {})
    if mutants:
        keys = content_keys(p)
        checker = file_digest(p.checker)
        number = {k: n for n, k in enumerate(keys, 1)}
        for prog, judged in sorted(mutants.items()):
            for e in judged["mutants"]:
                if judged["checker"] != checker or e["judged"] and \
                        not set(keys) <= set(e["judged"]):
                    stale += 1
                kills = sorted(number[k] for k in e["kills"] if k in number)
                if kills:
                    out[("mutant", f"{prog} {e['label']}")] = kills
    return out, stale


def alone(caught):
    """test number -> the names only it catches."""
    out = collections.defaultdict(list)
    for (kind, name), tests in caught.items():
        if len(tests) == 1:
            out[tests[0]].append((kind, name))
    return out


def summary(caught):
    """(what each test alone catches, how much each test catches, the
    programs' catching tests, the mutants' catching tests)."""
    only = alone(caught)
    per_test = collections.Counter(n for tests in caught.values() for n in tests)
    programs = {name: tests for (kind, name), tests in caught.items() if kind == "program"}
    mutants = {name: tests for (kind, name), tests in caught.items() if kind == "mutant"}
    return only, per_test, programs, mutants


def spread(mutants):
    counts = collections.Counter(min(len(t), 5) for t in mutants.values())
    return ", ".join(f"{counts[k]} by {k if k < 5 else '5 or more'}" for k in sorted(counts))


def markdown(p, programs, results, build):
    caught, stale = catches(p, programs, results, build)
    only, per_test, progs, mutants = summary(caught)
    out = [f"### Kill matrix ({p.name})", "",
           "A test catches a program that must fail where its verdict is not OK, and a "
           "mutant of `make mutants` where its verdict is not the unmutated program's. "
           "Caught by one test alone: fragile.", ""]
    rows = []
    for t in p.tests:
        mine = only.get(t.number, [])
        alone_progs = [n for k, n in mine if k == "program"]
        alone_mutants = [n for k, n in mine if k == "mutant"]
        text = ", ".join(alone_progs)
        if alone_mutants:
            text += (", " if text else "") + f"{len(alone_mutants)} mutant" + \
                ("s" if len(alone_mutants) > 1 else "")
        rows.append([t.name, t.source.replace("|", "\\|"), str(per_test.get(t.number, 0)),
                     text or "-"])
    out += [table(["test", "source", "catches", "alone catches"], rows), ""]
    rows = [[name, str(len(tests)) + (", fragile" if len(tests) == 1 else ""),
             " ".join(f"{n:02d}" for n in tests) or "none"]
            for name, tests in sorted(progs.items())]
    if rows:
        out += [table(["program", "tests that catch it", "tests"], rows), ""]
    if mutants:
        out.append(f"Killed mutants: {len(mutants)}, caught by how many tests: "
                   f"{spread(mutants)}.")
        if stale:
            out.append(f"{stale} mutants were judged on an older plan or with another "
                       f"checker: run `make mutants` to judge them on this one.")
        fragile = sorted(name for name, tests in mutants.items() if len(tests) == 1)
        if fragile:
            out += ["", "Fragile mutants (one test kills each):", ""]
            out += [f"- test {mutants[name][0]:02d}: `{name}`" for name in fragile]
        out.append("")
    else:
        out += ["No mutant results for this plan and checker: `make mutants` writes them.",
                ""]
    return "\n".join(out)


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    return "\n".join(lines + ["| " + " | ".join(r) + " |" for r in rows])


def html(p, programs, results, build):
    """The kill matrix as HTML: per test what it catches and what it alone
    catches, per program its catching tests, per killed mutant their
    number (fragile ones marked)."""
    from html import escape
    caught, stale = catches(p, programs, results, build)
    only, per_test, progs, mutants = summary(caught)
    rows = []
    for t in p.tests:
        mine = only.get(t.number, [])
        names = [n for k, n in mine if k == "program"]
        killed = sum(k == "mutant" for k, _ in mine)
        text = ", ".join(names) + (f"{', ' if names else ''}{killed} mutant"
                                   f"{'s' if killed > 1 else ''}" if killed else "")
        rows.append(f'<tr data-test="{t.name}" data-alone="{escape(" ".join(names))}" '
                    f'data-alone-mutants="{killed}"><td>{t.name}</td>'
                    f'<td>{escape(t.source)}</td><td>{per_test.get(t.number, 0)}</td>'
                    f'<td>{escape(text) or "-"}</td></tr>')
    parts = ['<p>A test catches a program that must fail where its verdict is not OK, and a '
             'mutant where its verdict is not the unmutated program\'s; one catching test '
             'alone is fragile.</p>',
             f'<table class="killtests" data-problem="{escape(p.name)}"><tr><th>test</th>'
             '<th>source</th><th>catches</th><th>alone catches</th></tr>' + "".join(rows) +
             "</table>"]
    rows = [f'<tr data-program="{escape(name)}" data-count="{len(tests)}"'
            f'{" class=fragile" if len(tests) == 1 else ""}><td>{escape(name)}</td>'
            f'<td>{len(tests)}{", fragile" if len(tests) == 1 else ""}</td>'
            f'<td>{" ".join(f"{n:02d}" for n in tests) or "none"}</td></tr>'
            for name, tests in sorted(progs.items())]
    if rows:
        parts.append('<table class="killprograms"><tr><th>program</th><th>tests that catch '
                     'it</th><th>tests</th></tr>' + "".join(rows) + "</table>")
    if mutants:
        note = f" {stale} judged on an older plan or with another checker: run make " \
            f"mutants." if stale else ""
        rows = [f'<tr data-mutant="{escape(name)}" data-count="{len(tests)}"'
                f'{" class=fragile" if len(tests) == 1 else ""}><td>{escape(name)}</td>'
                f'<td>{len(tests)}</td><td>{" ".join(f"{n:02d}" for n in tests)}</td></tr>'
                for name, tests in sorted(mutants.items(), key=lambda i: (len(i[1]), i[0]))]
        parts.append(f'<p class="killmutants">Killed mutants: {len(mutants)}, caught by how '
                     f'many tests: {escape(spread(mutants))}.{escape(note)}</p>'
                     f'<details><summary>Every killed mutant, the fragile first</summary>'
                     f'<table class="killmutants"><tr><th>mutant</th><th>tests</th>'
                     f'<th>which</th></tr>' + "".join(rows) + "</table></details>")
    else:
        parts.append("<p>No mutant results: make mutants writes them.</p>")
    return "\n".join(parts)
