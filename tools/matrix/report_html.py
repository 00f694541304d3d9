"""The verdict matrix as one self-contained HTML page: per problem the matrix
as a coloured grid (one colour per verdict, the score, contradicted cells
marked), the warnings, a plot of every program's CPU time against the test
size, the per-test table and each failing program's smallest
counterexample. The plots are drawn by Chart.js, from Debian's
libjs-chart.js (installed by the project's set-up), copied into the page so
that viewing it needs no network."""
import html
import json
import os

from matrix import tables
from model.verdict import VERDICTS, Verdict
from sandbox import judge
from matrix import coverage, killmatrix
from model import hooks

CHART_JS = "/usr/share/javascript/chart.js/chart.min.js"

# The cell's colour (light, the background) and the bar's (full).
# (cell background, bar colour) of each verdict.
COLOURS = {Verdict.OK: ("#c8e6c9", "#2e7d32"), Verdict.WA: ("#ffcdd2", "#c62828"),
           Verdict.RE: ("#e1bee7", "#6a1b9a"), Verdict.TL: ("#ffe0b2", "#ef6c00"),
           Verdict.ML: ("#bbdefb", "#1565c0")}
SERIES = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#8c564b", "#e377c2", "#7f7f7f",
          "#bcbd22", "#17becf", "#ff7f0e"]
SHOWN = 2000   # characters of an input, answer or output shown


STYLE = """
body { font: 14px/1.4 system-ui, sans-serif; margin: 1.5em; color: #222; }
h2 { border-bottom: 2px solid #888; margin-top: 2em; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border: 1px solid #bbb; padding: 3px 7px; text-align: left; }
table.grid td.cell { min-width: 9em; position: relative; padding-bottom: 9px; }
table.grid td.contradicted { outline: 3px solid #000; outline-offset: -3px; font-weight: bold; }
td.cell .bar { position: absolute; left: 0; right: 0; bottom: 0; height: 5px; display: flex; }
td.cell .stats { color: #555; font-size: 12px; }
table.tests { font-size: 12px; }
table.tests td { white-space: nowrap; }
table.tests td.v { white-space: nowrap; }
.plot { width: 900px; height: 420px; }
pre { background: #f4f4f4; padding: 4px 8px; margin: 2px 0 6px; max-height: 8em; overflow: auto; }
li.counterexample { margin-bottom: 0.8em; }
.io { display: flex; gap: 1em; }
.io > div { flex: 1; min-width: 0; }
.legend span { display: inline-block; padding: 1px 8px; margin-right: 4px; }
ul.warnings li { color: #8a4b00; }
tr.fragile td, tr.unreached td { background: #fff3cd; }
ul.contradictions li { color: #b00020; }
"""

SCRIPT = """
for (const canvas of document.querySelectorAll('canvas.plot')) {
  const data = JSON.parse(canvas.dataset.plot);
  const datasets = data.series.map(s => ({
    label: s.program, data: s.points, borderColor: s.colour, backgroundColor: s.colour,
    showLine: true, pointRadius: 3, borderWidth: 1.5}));
  datasets.push({label: 'time limit', data: [{x: data.xmin, y: data.limit},
                 {x: data.xmax, y: data.limit}], borderColor: '#000', borderDash: [6, 4],
                 showLine: true, pointRadius: 0, borderWidth: 1.5});
  const chart = new Chart(canvas, {type: 'scatter', data: {datasets},
    options: {animation: false, maintainAspectRatio: false,
      scales: {x: {type: 'logarithmic', title: {display: true, text: data.xlabel}},
               y: {type: 'logarithmic', title: {display: true, text: 'CPU seconds'}}},
      plugins: {legend: {position: 'right'}}}});
  canvas.dataset.series = JSON.stringify(
    chart.data.datasets.filter(d => d.label !== 'time limit').map(d => d.label));
}
document.body.dataset.rendered = 'yes';
"""


def esc(text):
    return html.escape(str(text), quote=True)


def main_verdict(counts):
    """The verdict a cell is coloured by: its most frequent verdict other
    than OK, else OK."""
    bad = [(counts[v], -i, v) for i, v in enumerate(VERDICTS) if v != Verdict.OK and counts[v]]
    return max(bad)[2] if bad else Verdict.OK


def grid(m):
    p, programs, results = m.p, m.programs, m.results
    cells = m.assessed[0]
    head = "".join(f"<th>{esc(g)}</th>" for g in p.groups)
    rows = []
    for prog in programs:
        row_bad = cells.get((prog, "any"), (None, False))[1]
        tds = []
        for g in p.groups:
            counts, bad = cells[(prog, g)]
            runs = [results[prog][t.number] for t in p.tests_in(g)]
            verdict = main_verdict(counts)
            total = sum(counts.values()) or 1
            bar = "".join(f'<span style="width:{100 * counts[v] / total:.1f}%;'
                          f'background:{COLOURS[v][1]}"></span>'
                          for v in VERDICTS if counts[v])
            tds.append(f'<td class="cell{" contradicted" if bad else ""}" '
                       f'data-program="{esc(prog)}" data-group="{esc(g)}" '
                       f'data-verdict="{verdict}" data-colour="{COLOURS[verdict][0]}" '
                       f'style="background:{COLOURS[verdict][0]}">'
                       f'{esc(tables.cell_text(counts))}{" !" if bad else ""}'
                       f'<div class="stats">{esc(tables.peak(runs))}</div>'
                       f'<div class="bar">{bar}</div></td>')
        if m.scores:
            got = m.scores[prog]
            want = p.scores.get(prog)
            off = want is not None and not want.low <= got <= want.high
            expected = f" (expected {want})" if want is not None else ""
            tds.append(f'<td class="score{" contradicted" if off else ""}">{got}'
                       f'{esc(expected)}{" !" if off else ""}</td>')
        rows.append(f'<tr><th class="program">{esc(prog)}{" !" if row_bad else ""}</th>'
                    + "".join(tds) + "</tr>")
    score_head = "<th>score</th>" if m.scores else ""
    return (f'<table class="grid" data-problem="{esc(p.name)}"><tr><th>program</th>{head}'
            f'{score_head}</tr>\n' + "\n".join(rows) + "</table>")


def plot(m):
    p, results = m.p, m.results
    label = tables.measure(p, b"")[0]
    sizes = {}
    for t in p.tests:
        with open(p.input_path(t), "rb") as f:
            sizes[t.number] = max(1, tables.measure(p, f.read())[1])
    series = []
    for i, prog in enumerate(m.programs):
        worst = {}
        for t in p.tests:
            r = results[prog][t.number]
            # A stop at a guard says nothing of speed.
            if r.verdict in (Verdict.OK, Verdict.WA, Verdict.TL):
                x = sizes[t.number]
                worst[x] = max(worst.get(x, 0.0), r.cpu)
        points = [{"x": x, "y": max(y, 0.001)} for x, y in sorted(worst.items())]
        series.append({"program": prog, "colour": SERIES[i % len(SERIES)], "points": points})
    data = {"series": series, "limit": p.limits.cpu, "xlabel": f"test size ({label})",
            "xmin": min(sizes.values()), "xmax": max(sizes.values())}
    return (f'<div class="plot"><canvas class="plot" id="plot-{esc(p.name)}" '
            f'data-plot="{esc(json.dumps(data))}"></canvas></div>\n'
            f"<p>The largest CPU time of each program at each test size, runs ending in a "
            f"stop at a guard (RE) left out; time is measured to twice the limit for programs "
            f"that may be TL; the dashed line is the limit of {p.limits.cpu:g} s.</p>")


def tests_table(m):
    header, rows = tables.test_rows(m.p, m.programs, m.results)
    n = len(header) - len(m.programs)
    out = ['<table class="tests"><tr>' + "".join(f"<th>{esc(h)}</th>" for h in header) + "</tr>"]
    for row in rows:
        tds = "".join(f"<td>{esc(c)}</td>" for c in row[:n])
        for c in row[n:]:
            verdict = c.split()[0]
            tds += f'<td class="v" style="background:{COLOURS[verdict][0]}">{esc(c)}</td>'
        out.append(f"<tr>{tds}</tr>")
    return "\n".join(out) + "</table>"


def shown(data):
    text = data.decode(errors="replace")
    if len(text) > SHOWN:
        text = text[:SHOWN] + f"\n... ({len(data)} bytes in all)"
    return f"<pre>{esc(text)}</pre>"


def failures(m):
    p = m.p
    out = []
    for prog, verdict, t, run, reason in tables.smallest_failures(p, m.programs, m.results):
        if t is None:
            out.append(f"<li><b>{esc(prog)}</b>: no test gives {verdict}</li>")
            continue
        with open(p.input_path(t), "rb") as f:
            data = f.read()
        with open(p.answer_path(t), "rb") as f:
            answer = f.read()
        item = (f'<li class="counterexample" data-program="{esc(prog)}"><b>{esc(prog)}</b>, '
                f'{verdict}: test {t.name} ({esc(t.source)}; {esc(", ".join(t.groups))}), '
                f'{esc(hooks.size(p, data))}. {esc(reason)}.<br>'
                f'{esc(run.message)}<div class="io"><div>Input{shown(data)}</div>'
                f'<div>Answer ({esc(p.main)}){shown(answer)}</div>'
                f'<div>Output of {esc(prog)}{shown(run.output or b"")}</div></div></li>')
        out.append(item)
    return "<ul>" + "\n".join(out) + "</ul>" if out else "<p>No program must fail.</p>"


def section(m):
    p = m.p
    _, contradictions, warnings = m.assessed
    rec = tables.recommend(p, m.programs, m.results)
    title = (f"{len(p.tests)} tests; limits {p.limits.cpu:g} s CPU, {p.limits.memory_mb} MiB; "
             f"main solution {p.main}" +
             (f"; recommended time limit {rec[0]:g} s" if rec else ""))
    parts = [f'<h2 id="{esc(p.name)}">{esc(p.name)}</h2>', f"<p>{esc(title)}</p>", grid(m)]
    if contradictions:
        items = []
        for prog, text, numbers in contradictions:
            tests = ", ".join(p.tests[n - 1].name for n in numbers)
            items.append(f"<li>{esc(prog)}: {esc(text)}" +
                         (f"; tests {esc(tests)}" if tests else "") + "</li>")
        parts.append('<h3>Contradicted expectations</h3><ul class="contradictions">' +
                     "".join(items) + "</ul>")
    if warnings:
        parts.append('<ul class="warnings">' +
                     "".join(f"<li>{esc(w)}</li>" for w in warnings) + "</ul>")
    parts += ["<h3>Kill matrix</h3>", killmatrix.html(p, m.programs, m.results, p.build),
              "<h3>Bound coverage</h3>", coverage.html(m.coverage),
              "<h3>CPU time against test size</h3>", plot(m),
              "<h3>Smallest counterexamples</h3>", failures(m),
              f"<details><summary><b>Tests</b> ({len(p.tests)}: each program's verdict and "
              f"CPU seconds)</summary>", tests_table(m), "</details>"]
    return "\n".join(parts)


def page(matrices):
    """The page of the matrices (runner.Matrix, assessed), with the
    runner's own renderers for the cells."""
    if not os.path.exists(CHART_JS):
        raise SystemExit(f"error: {CHART_JS} is missing (Debian libjs-chart.js); "
                         f"run make setup")
    with open(CHART_JS) as f:
        chart = f.read().replace("</script", "<\\/script")
    legend = "".join(f'<span style="background:{COLOURS[v][0]}">{v}</span>'
                     for v in VERDICTS)
    nav = " · ".join(f'<a href="#{esc(m.p.name)}">{esc(m.p.name)}</a>' for m in matrices)
    body = "\n".join(section(m) for m in matrices)
    isolation = getattr(judge, "sandbox", None)
    isolation = f"<p>{esc(isolation())}</p>" if callable(isolation) else ""
    return f"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Verdict matrix</title>
<style>{STYLE}</style>
<script>
window.addEventListener('error', e => {{
  document.documentElement.dataset.errors =
    (document.documentElement.dataset.errors || '') + String(e.message) + '\\n';
}});
</script>
<script>{chart}</script>
</head><body>
<h1>Verdict matrix</h1>
{isolation}<p>{nav}</p>
<p class="legend">A cell is coloured by its most frequent verdict other than OK (OK when
every run passed); the bar beneath shows every verdict's share. Below the counts: the
largest CPU time and peak memory of the cell's runs. A black frame and ! mark a cell
that contradicts the expected verdicts. {legend}</p>
{body}
<script>{SCRIPT}</script>
</body></html>
"""
