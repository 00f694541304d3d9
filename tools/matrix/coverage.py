"""Bound coverage: for every field a validator reads with a range, the
smallest and largest value the tests of each group reach, against the range
the group allows. The numbers come from the validator itself, which writes
what it read with --boundsLogFileName FILE, one line a field, testlib's
overview log with the values and ranges besides the hits:

  "n": min=5 max=5 range=[1, 100000]
  "length of l": min=1 max=3 range=[1, 100009] min-value-hit

The complete group (the last) is every test, as its points are. A bound
of a group that no test of the group reaches is a warning of the
matrix: `n reaches 99,998 of 100,000 in group full`. Each test is read once
per group and validator; the logs are cached in <build>/cache/coverage.json
by the validator's and the input's content."""
import concurrent.futures
import json
import os
import re
import subprocess
import tempfile

from model.digests import file_digest
from model import score

LINE = re.compile(r'"(?P<name>[^"]+)": min=(?P<min>-?\d+) max=(?P<max>-?\d+) '
                  r'range=\[(?P<lo>-?\d+), (?P<hi>-?\d+)\]( [a-z-]+)*')


def parse(text):
    """{field: (least, most, lo, hi)} of one overview log; a line of
    another form is an error, since the numbers would be lost silently."""
    fields = {}
    for line in text.splitlines():
        if not line.strip():
            continue
        m = LINE.fullmatch(line.strip())
        if not m:
            raise ValueError(f"cannot read the overview line '{line}'")
        fields[m.group("name")] = tuple(int(m.group(k)) for k in ("min", "max", "lo", "hi"))
    return fields


def overview(validator, group, input_path):
    """The fields the validator read of one test in one group, or a string
    saying why there are none."""
    with tempfile.TemporaryDirectory(prefix="overview.") as work:
        log = os.path.join(work, "overview.log")
        with open(input_path, "rb") as data:
            done = subprocess.run([validator, "--group", group, "--boundsLogFileName", log], stdin=data, capture_output=True, timeout=120)
        if done.returncode != 0 or not os.path.exists(log):
            message = (done.stderr or done.stdout).decode(errors="replace").strip()
            return f"the validator does not report what it read ({message.splitlines()[0]})" \
                if message else "the validator does not report what it read"
        with open(log) as f:
            return parse(f.read())


def reached(p, jobs):
    """{"groups": {group: {field: [least, most, lo, hi]}}, "note": text or
    None} over the tests of each group, fields in the order first read."""
    validator = p.tool("validator")
    cache_path = os.path.join(p.build, "cache", "coverage.json")
    try:
        with open(cache_path) as f:
            cache = json.load(f)
    except (OSError, ValueError):
        cache = {}
    if not os.path.isfile(validator):
        return {"problem": p.name, "groups": {}, "note": "no validator is built"}
    vkey = file_digest(validator)
    work = []
    digests = {t.number: file_digest(p.input_path(t)) for t in p.tests}
    for g in p.groups:
        # The complete group is every test, as its points are.
        for t in score.tests_of(p, g):
            work.append((t, g, f"{vkey} {digests[t.number]} {g}"))
    missing = [w for w in work if w[2] not in cache]
    if missing:
        with concurrent.futures.ThreadPoolExecutor(max(1, jobs)) as pool:
            found = list(pool.map(lambda w: overview(validator, w[1], p.input_path(w[0])),
                                  missing))
        for (_, _, key), fields in zip(missing, found):
            cache[key] = fields
        os.makedirs(os.path.dirname(cache_path), exist_ok=True)
        with open(cache_path + ".tmp", "w") as f:
            json.dump(cache, f)
        os.replace(cache_path + ".tmp", cache_path)
    groups = {g: {} for g in p.groups}
    for t, g, key in work:
        fields = cache[key]
        if isinstance(fields, str):
            return {"problem": p.name, "groups": {}, "note": fields}
        for name, (least, most, lo, hi) in fields.items():
            known = groups[g].get(name)
            groups[g][name] = [least, most, lo, hi] if known is None else \
                [min(known[0], least), max(known[1], most), min(known[2], lo), max(known[3], hi)]
    return {"problem": p.name, "groups": groups, "note": None}


def unreached(cov):
    """(group, field, text) of every bound no test of the group reaches."""
    out = []
    for g, fields in cov["groups"].items():
        for name, (least, most, lo, hi) in fields.items():
            if most < hi:
                out.append((g, name, f"{name} reaches {most:,} of {hi:,} in group {g}"))
            if least > lo:
                out.append((g, name, f"{name} goes down to {least:,}, not {lo:,}, "
                                     f"in group {g}"))
    return out


def warnings(cov):
    return [f"{cov['problem']}: {text}" for _, _, text in unreached(cov)]


def rows(cov):
    missed = {(g, name) for g, name, _ in unreached(cov)}
    out = []
    for g, fields in cov["groups"].items():
        for name, (least, most, lo, hi) in fields.items():
            out.append([g, name, f"{least:,}", f"{most:,}", f"[{lo:,}, {hi:,}]",
                        "both bounds reached" if (g, name) not in missed else "not reached"])
    return out


def markdown(cov):
    head = f"### Bound coverage ({cov['problem']})\n"
    if cov["note"]:
        return f"{head}\n{cov['note']}: no coverage.\n"
    lines = ["| group | field | smallest | largest | allowed | |", "|---|---|---|---|---|---|"]
    lines += ["| " + " | ".join(r) + " |" for r in rows(cov)]
    return (f"{head}\nThe smallest and largest value of every field the validator reads with a "
            f"range, over the tests of each group, against what the group allows.\n\n" +
            "\n".join(lines) + "\n")


def html(cov):
    from html import escape
    if cov["note"]:
        return f'<p class="coverage">{escape(cov["note"])}: no coverage.</p>'
    body = "".join(
        f'<tr data-group="{escape(r[0])}" data-field="{escape(r[1])}"'
        f'{" class=unreached" if r[5] == "not reached" else ""}>' +
        "".join(f"<td>{escape(c)}</td>" for c in r) + "</tr>" for r in rows(cov))
    return (f'<table class="coverage" data-problem="{escape(cov["problem"])}"><tr><th>group</th>'
            f'<th>field</th><th>smallest</th><th>largest</th><th>allowed</th><th></th></tr>'
            f'{body}</table>')
