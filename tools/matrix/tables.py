"""What the matrix's reports share, in text and in HTML: a cell's verdict
counts and figures, a test's size in the problem's own terms, the
per-test rows, the recommended limit and each failing program's smallest
failing test."""
import os

from model import hooks
from model import timing
from model.verdict import VERDICTS, Verdict


def measure(p, data):
    """(label, number) of a test in the problem's own terms (its hooks'
    SIZE_LABEL and size); the input's bytes when it has none."""
    label, count = hooks.get(p, "SIZE_LABEL", "bytes"), hooks.get(p, "size", len)
    try:
        return label, count(data)
    except (ValueError, IndexError):
        return label, len(data)


def recommend(p, programs, results):
    """(recommended limit, slowest run, its program, its test) from the runs
    of the programs expected OK everywhere, each run's time divided by its
    language's time factor; None when there are none."""
    runs = [(results[prog][t.number].cpu * p.limits.cpu / p.time_limit(prog), prog, t)
            for prog in programs if p.expected_ok(prog) for t in p.tests]
    if not runs:
        return None
    cpu, prog, t = max(runs, key=lambda r: (r[0], r[1], r[2].number))
    return timing.recommended_limit(cpu), cpu, prog, t


def cell_text(counts):
    return " ".join(f"{v} {counts[v]}" for v in VERDICTS if counts[v])


def peak(runs):
    """The largest CPU time and peak memory of runs, as a cell shows them."""
    if not runs:
        return ""
    return (f"{max(r.cpu for r in runs):.2f} s "
            f"{max(r.rss_kb for r in runs) / 1024:.0f} MiB")


def test_rows(p, programs, results):
    """The per-test table: header and rows of text."""
    label = measure(p, b"")[0]
    header = ["test", "groups", "source", "bytes", label] + programs
    rows = []
    for t in p.tests:
        with open(p.input_path(t), "rb") as f:
            data = f.read()
        row = [t.name, ",".join(t.groups), t.source, str(len(data)), str(measure(p, data)[1])]
        for prog in programs:
            r = results[prog][t.number]
            row.append(f"{r.verdict} {r.cpu:.2f}")
        rows.append(row)
    return header, rows


def smallest_failures(p, programs, results):
    """For every program that must fail somewhere: (program, verdict, test
    or None, run, reason) for each required verdict other than OK, the test
    being the smallest input that gives it."""
    found = []
    for prog in programs:
        needed = set().union(*(e.required for e in p.expectations[prog].values())) - {Verdict.OK}
        for verdict in [v for v in VERDICTS if v in needed]:
            failing = [t for t in p.tests if results[prog][t.number].verdict == verdict]
            reason = "; ".join(sorted({e.reason for e in p.expectations[prog].values()
                                       if verdict in e.required}))
            if not failing:
                found.append((prog, verdict, None, None, reason))
                continue
            sizes = {t.number: os.path.getsize(p.input_path(t)) for t in failing}
            t = min(failing, key=lambda t: (sizes[t.number], t.number))
            found.append((prog, verdict, t, results[prog][t.number], reason))
    return found
