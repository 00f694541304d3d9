#!/usr/bin/python3
"""Problem statements: package/<problem>/statement.md holds the legend, the
input, output and notes sections, in Markdown with TeX math. What the package
already knows is filled in when the statement is rendered, from these
placeholders:

  {{limits}}    the input and output files and the time and memory limits
  {{input}}     the input file's name, {{output}} the output file's name
  {{subtasks}}  a table of the groups: points (problem.txt `points`) and
                constraints (problem.txt `bounds`, which the validator enforces)
  {{examples}}  the plan's tests marked `example`, input and answer, numbered
                1, 2, ... in plan order (a test's number in the package means
                nothing to a contestant, and each system numbers tests its way)

  statement.py [--build DIR] [--problem NAME ...] [--jobs N]

writes <build>/statements/<problem>.md (the filled source), .html
(self-contained, math as MathML) and .pdf (the HTML printed by headless
Chromium), and the page images to look at in <build>/statements/shots/:
<problem>-pdf-N.png per PDF page and <problem>-html.png, the HTML page. Exits 1 when a statement cannot be rendered or shows a sample
that is not a test of the plan, or whose answer is not the main solution's."""
import argparse
import hashlib
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile

import cli
from sandbox import judge
from model import hooks
from model import package
from model.verdict import Verdict
from prepare import prepare
from statements import browser

ROOT = cli.ROOT
STYLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "statement.css")
PLACEHOLDER = re.compile(r"\{\{([a-z]+)\}\}")


class StatementError(Exception):
    pass


def bound_disagreements(p):
    """Where the bounds the statement shows and the validator disagree, by
    the problem's probes (its hooks' BOUND_PROBES: a group's bound as
    written, a test on it, one just past it): one message each, naming the
    hooks file, the group, the bound and the validator."""
    found = []
    validator = package.shown(os.path.join(p.root, "validator.cpp"))
    for group, where, text, inside, outside in hooks.get(p, "BOUND_PROBES", []):
        said = f"{p.where('hooks.py')}: the bound '{text}' of group {group}"
        if where == "bounds":
            shown_as = p.bounds.get(group, "")
            if text not in shown_as:
                found.append(f"{said} is not in its bounds in {p.where('problem.txt')} "
                             f"('{shown_as}'): the probe and the statement disagree")
        else:
            with open(source_path(p)) as f:
                if text not in f.read():
                    found.append(f"{said} is not in the statement "
                                 f"{package.shown(source_path(p))}")
        refused = prepare.validate(p, inside.encode(), [group])
        if refused:
            found.append(f"{said}: the validator {validator} refuses the test on the bound "
                         f"({inside.strip()!r}): {refused}; the statement and the validator "
                         f"disagree")
        if prepare.validate(p, outside.encode(), [group]) is None:
            found.append(f"{said}: the validator {validator} accepts the test just past "
                         f"the bound ({outside.strip()!r}); the statement and the validator "
                         f"disagree")
    return found


def source_path(p):
    return os.path.join(p.root, "statement.md")


def out_dir(p):
    return os.path.join(p.build, "statements")


def files(p):
    """The rendered statement of a problem, for the exports: the paths of the
    filled Markdown source, the HTML and the PDF, and the examples as
    (input path, answer path) tuples in the statement's order. Call render()
    first (make statements does)."""
    base = os.path.join(out_dir(p), p.name)
    return {"markdown": base + ".md", "html": base + ".html", "pdf": base + ".pdf",
            "examples": [(p.input_path(t), p.answer_path(t)) for t in examples(p)]}


def examples(p):
    return [t for t in p.tests if t.example]


def title(p):
    """The statement's title (Problem.title)."""
    try:
        return p.title()
    except package.PackageError as e:
        raise StatementError(str(e)) from None


def _seconds(value):
    text = f"{value:g}"
    return f"{text} second" + ("" if text == "1" else "s")


def _factors(p):
    """The time limits of the languages with a time factor, as the limits
    show them: " (Python 3: 5 seconds)"."""
    limits = [f"{package.LANGUAGE_NAMES[language]}: {_seconds(p.limits.cpu * factor)}"
              for language, factor in sorted(p.time_factors.items()) if factor != 1]
    return f" ({', '.join(limits)})" if limits else ""


def _fence(data):
    text = data.decode()
    ticks = "~" * max(3, max((len(m) + 1 for m in re.findall(r"~+", text)), default=0))
    return f"{ticks}\n{text.rstrip(chr(10))}\n{ticks}"


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def _subtasks(p):
    if list(p.bounds) != p.groups:
        raise StatementError(f"{p.where('problem.txt')}: needs a 'bounds GROUP TEXT' line for "
                             f"every group ({' '.join(p.groups)})")
    if list(p.points) != p.groups:
        raise StatementError(f"{p.where('problem.txt')}: needs the points of every group "
                             f"('points G1 P1 G2 P2 ...')")
    for g in p.groups:
        if "|" in p.bounds[g]:
            raise StatementError(f"{p.where('problem.txt')}: the bounds of {g} hold a '|', "
                                 f"which would end their cell of the table (write \\mid, or "
                                 f"\\lvert and \\rvert)")
    rows = [[str(i), str(p.points[g]), p.bounds[g]] for i, g in enumerate(p.groups, 1)]
    return package.table(["Subtask", "Points", "Constraints"], rows, markdown=True) + \
        "\n\n" + scoring_rule(p)


def scoring_rule(p):
    """How the points are earned, as score.py counts them."""
    if len(p.groups) == 1:
        return "The points are earned when every test is solved."
    return ("A subtask's points are earned only when every test of it is solved; the last "
            "subtask, the complete problem, needs every test of all subtasks.")


def _answer_label(data):
    """The label of an example's answer; an empty one says so, since its
    box shows nothing."""
    if data == b"\n":
        return "Output (an empty line)"
    if not data:
        return "Output (nothing)"
    return "Output"


def _examples(p):
    shown = examples(p)
    if not shown:
        raise StatementError(f"{p.name}: the plan marks no test as an example")
    parts = []
    for i, t in enumerate(shown, 1):
        for path in (p.input_path(t), p.answer_path(t)):
            if not os.path.exists(path):
                raise StatementError(f"{p.name}: {path} is missing; the tests are not made")
        parts.append(f"::: example\n###### Example {i}\n\n"
                     f":::: sample\nInput\n\n{_fence(_read(p.input_path(t)))}\n::::\n\n"
                     f":::: sample\n{_answer_label(_read(p.answer_path(t)))}\n\n"
                     f"{_fence(_read(p.answer_path(t)))}\n::::\n:::")
    return "\n\n".join(parts)


def fill(p, text=None, streams=None):
    """The statement's Markdown with every placeholder filled in; streams
    replaces the input and output files' names, for a system whose programs
    read standard input."""
    if text is None:
        with open(source_path(p)) as f:
            text = f.read()
    names = dict(streams or {"input": f"`{p.name}.in`", "output": f"`{p.name}.out`"})
    names["limits"] = ("::: limits\n"
                       f"| Input file: {names['input']}\n"
                       f"| Output file: {names['output']}\n"
                       f"| Time limit: {_seconds(p.limits.cpu)}{_factors(p)}\n"
                       f"| Memory limit: {p.limits.memory_mb} megabytes\n"
                       f"| Stack limit: {p.limits.memory_mb} megabytes (within the "
                       f"memory limit)\n:::")
    builders = {"subtasks": _subtasks, "examples": _examples}
    for name in ("limits", "subtasks", "examples"):
        if "{{" + name + "}}" not in text:
            raise StatementError(f"{source_path(p)}: no {{{{{name}}}}}")

    def one(m):
        name = m.group(1)
        if name in names:
            return names[name]
        if name in builders:
            return builders[name](p)
        raise StatementError(f"{source_path(p)}: unknown placeholder {m.group(0)}")
    return PLACEHOLDER.sub(one, text)


def _run(command, what):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    if done.returncode != 0:
        raise StatementError(f"{what}: exit status {done.returncode}: "
                             f"{done.stderr.decode(errors='replace').strip()[-2000:]}")
    return done


def browse(url, *options):
    """Headless Chromium on url with options (see browser.run)."""
    try:
        return browser.run(url, *options)
    except browser.BrowserError as e:
        raise StatementError(str(e)) from None


def to_html(p, markdown, html_path):
    """Pandoc: Markdown with TeX math to a self-contained HTML5 page, the
    math as MathML and the style inlined. Any pandoc warning is an error."""
    with tempfile.TemporaryDirectory(prefix="statement.") as work:
        header = os.path.join(work, "style.html")
        with open(STYLE) as f, open(header, "w") as out:
            out.write("<style>\n" + f.read() + "</style>\n")
        source = os.path.join(work, "statement.md")
        with open(source, "w") as f:
            f.write(markdown)
        # Columns wide enough for any source line: else pandoc gives a table
        # with a long row fixed column widths (equal ones for a pipe table)
        # in place of widths sized to the cells.
        done = _run(["pandoc", "--from", "markdown", "--to", "html5", "--standalone",
                     "--mathml", "--columns=100000", "--metadata", f"pagetitle={title(p)}",
                     "--include-in-header", header, "--fail-if-warnings",
                     "--output", html_path, source], f"pandoc on {p.name}")
        if done.stderr.strip():
            raise StatementError(f"pandoc on {p.name}: {done.stderr.decode().strip()}")
    with open(html_path) as f:
        page = f.read()
    with open(html_path, "w") as f:
        f.write(_keep_together(page))


def _keep_together(page):
    """Binds each formula to the punctuation written against it, so that a
    line never breaks between "(" and the formula after it."""
    def one(m):
        if not m.group(1) and not m.group(3):
            return m.group(0)
        return f'<span class="nobreak">{m.group(0)}</span>'
    return re.sub(r"(?s)([^\s>]*)(<math\b.*?</math>)([^\s<]*)", one, page)


# Print scales tried, in order, when the last page of a statement holds
# only a few lines: the first that saves that page is kept.
PRINT_SCALES = (1.0, 0.95, 0.9, 0.85)
FEW_LINES = 12


def print_pdf(html_path, pdf_path):
    """One print of the page to a PDF, as it stands."""
    browse("file://" + os.path.abspath(html_path), "--no-pdf-header-footer",
           f"--print-to-pdf={pdf_path}")


def to_pdf(html_path, pdf_path):
    """Prints the page to a PDF; one that would end on a page of only a few
    lines is printed a little smaller, when that saves the page."""
    with open(html_path) as f:
        page = f.read()
    best = None
    with tempfile.TemporaryDirectory(prefix="print.") as work:
        for scale in PRINT_SCALES:
            scaled = os.path.join(work, f"{scale}.html")
            printed = os.path.join(work, f"{scale}.pdf")
            with open(scaled, "w") as f:
                f.write(page.replace("</head>", "<style>@media print { html { zoom: "
                                     f"{scale}; }} }}</style>\n</head>", 1))
            print_pdf(scaled, printed)
            if not os.path.exists(printed) or _read(printed)[:5] != b"%PDF-":
                raise StatementError(f"chromium wrote no PDF for {html_path}")
            pages = _pdf_pages(printed)
            if best is None:
                best = (printed, pages)
                if pages == 1 or _lines_on_page(printed, pages) > FEW_LINES:
                    break
            elif pages < best[1]:
                best = (printed, pages)
                break
        shutil.copyfile(best[0], pdf_path)


def _pdf_pages(path):
    info = _run(["pdfinfo", path], f"pdfinfo on {path}").stdout.decode()
    return int(re.search(r"(?m)^Pages:\s+(\d+)", info).group(1))


def _lines_on_page(path, number):
    text = _run(["pdftotext", "-layout", "-f", str(number), "-l", str(number), path, "-"],
                f"pdftotext on {path}").stdout.decode()
    return sum(1 for line in text.splitlines() if line.strip())


def shots_dir(p):
    return os.path.join(out_dir(p), "shots")


def write_images(p, paths, folder=None):
    """Page images of a rendered statement, to look at: every PDF page as
    <problem>-pdf-N.png (60 dpi) and the HTML page in a 900 x 1400 window as
    <problem>-html.png, in folder (default <build>/statements/shots). The
    problem's older images there go first. Returns their paths, the PDF's
    pages first."""
    folder = folder or shots_dir(p)
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        if old.startswith(p.name + "-"):
            os.unlink(os.path.join(folder, old))
    _run(["pdftoppm", "-r", "60", "-png", paths["pdf"], os.path.join(folder, f"{p.name}-pdf")],
         f"pdftoppm on {paths['pdf']}")
    pages = sorted(os.path.join(folder, f) for f in os.listdir(folder)
                   if f.startswith(p.name + "-pdf"))
    shot = os.path.join(folder, f"{p.name}-html.png")
    browse("file://" + os.path.abspath(paths["html"]), "--window-size=900,1400",
           f"--screenshot={shot}")
    return pages + [shot]


def images_current(p, paths, folder=None):
    """Whether the page images in folder are as new as the PDF and HTML."""
    folder = folder or shots_dir(p)
    mine = [os.path.join(folder, f) for f in os.listdir(folder)
            if f.startswith(p.name + "-")] if os.path.isdir(folder) else []
    newest = max(os.path.getmtime(paths[k]) for k in ("pdf", "html"))
    return any(f.endswith("-html.png") for f in mine) and \
        any("-pdf-" in f for f in mine) and min(os.path.getmtime(f) for f in mine) >= newest


class _Blocks(html.parser.HTMLParser):
    """The text of every <pre> block of a page, in order."""

    def __init__(self):
        super().__init__()
        self.blocks, self.depth = [], 0

    def handle_starttag(self, tag, attrs):
        if tag == "pre":
            self.depth += 1
            if self.depth == 1:
                self.blocks.append("")

    def handle_endtag(self, tag):
        if tag == "pre":
            self.depth -= 1

    def handle_data(self, data):
        if self.depth:
            self.blocks[-1] += data


def shown_samples(page):
    """The samples a rendered page shows: its code blocks taken two at a time,
    input then answer."""
    parser = _Blocks()
    parser.feed(page)
    blocks = parser.blocks
    if len(blocks) % 2:
        blocks = blocks + [None]
    return list(zip(blocks[::2], blocks[1::2]))


def check_samples(p, page):
    """What is wrong with the samples a rendered page shows: each must be the
    input of a test of the plan, and its answer the main solution's output
    on it, run afresh. Returns the faults, one line each."""
    faults = []
    inputs = {}
    for t in p.tests:
        inputs.setdefault(_read(p.input_path(t)).decode(errors="replace").rstrip("\n"), t)
    samples = shown_samples(page)
    if not samples:
        faults.append(f"{p.name}: the statement shows no sample")
    for i, (given, answer) in enumerate(samples, 1):
        test = inputs.get(given.rstrip("\n"))
        if test is None:
            faults.append(f"{p.name}: sample {i} is not a test of the plan:\n{given}")
            continue
        if answer is None:
            faults.append(f"{p.name}: sample {i} (test {test.name}) shows no answer")
            continue
        run = judge.execute(p.binary(p.main), p.name, p.input_path(test), p.limits_for(p.main))
        expected = (run.output or b"").decode(errors="replace")
        if run.verdict != Verdict.OK:
            faults.append(f"{p.name}: main solution {p.main} fails on sample {i} "
                          f"(test {test.name}): {run.verdict} {run.message}")
        elif answer.rstrip("\n") != expected.rstrip("\n"):
            faults.append(f"{p.name}: sample {i} (test {test.name}) shows the answer "
                          f"{answer.strip()!r}, the main solution {p.main} writes "
                          f"{expected.strip()!r}")
    return faults


def render(p, target=None, text=None):
    """Fills and renders one statement into target (default
    <build>/statements): <problem>.md, .html and .pdf. Returns their paths."""
    target = target or out_dir(p)
    os.makedirs(target, exist_ok=True)
    base = os.path.join(target, p.name)
    paths = {"markdown": base + ".md", "html": base + ".html", "pdf": base + ".pdf"}
    markdown = fill(p, text)
    # The pages depend only on the filled text, the style and this renderer:
    # when none of them changed since the last render, they are kept.
    stamp = _stamp(markdown)
    stamp_path = base + ".stamp"
    if all(os.path.exists(path) for path in paths.values()) and os.path.exists(stamp_path):
        with open(stamp_path) as f:
            if f.read() == stamp:
                return paths
    if os.path.exists(stamp_path):
        os.unlink(stamp_path)
    with open(base + ".md", "w") as f:
        f.write(markdown)
    copied = _copy_kept(p, stamp, base)
    if not copied:
        to_html(p, markdown, base + ".html")
    # a kept render's examples too: the package's tests may have changed
    with open(base + ".html") as f:
        faults = check_samples(p, f.read())
    if faults:
        raise StatementError("\n".join(faults))
    if not copied:
        to_pdf(base + ".html", base + ".pdf")
        _keep_render(p, stamp, base)
    with open(stamp_path, "w") as f:
        f.write(stamp)
    return paths


# Finished renders, shared by every render of the build's problems into any
# folder (make statements, each export, a test's own folder):
# <build>/statements/renders/<problem>/<stamp>/page.html and page.pdf. An
# entry appears whole (made aside, then renamed into place) and is never
# written again; the newest few of each problem are kept.
KEPT_RENDERS = 4
_STAMP_NAME = re.compile(r"[0-9a-f]{64}")


def _renders_dir(p):
    return os.path.join(out_dir(p), "renders", p.name)


def _copy_kept(p, stamp, base):
    """The kept render of stamp copied to base.html and base.pdf; False when
    there is none, or it went before both were copied (pruned by another
    render)."""
    entry = os.path.join(_renders_dir(p), stamp)
    try:
        shutil.copyfile(os.path.join(entry, "page.html"), base + ".html")
        shutil.copyfile(os.path.join(entry, "page.pdf"), base + ".pdf")
        os.utime(entry)
    except FileNotFoundError:
        return False
    return True


def _keep_render(p, stamp, base):
    """Keeps base.html and base.pdf as the render of stamp, unless another
    render kept it first; then drops all but the problem's newest few."""
    folder = _renders_dir(p)
    os.makedirs(folder, exist_ok=True)
    made = tempfile.mkdtemp(prefix=".new-", dir=folder)
    try:
        shutil.copyfile(base + ".html", os.path.join(made, "page.html"))
        shutil.copyfile(base + ".pdf", os.path.join(made, "page.pdf"))
        os.rename(made, os.path.join(folder, stamp))
    except OSError:   # kept by another render meanwhile
        shutil.rmtree(made, ignore_errors=True)
    entries = []
    for name in os.listdir(folder):
        try:
            if _STAMP_NAME.fullmatch(name):
                entries.append((os.path.getmtime(os.path.join(folder, name)), name))
        except FileNotFoundError:
            pass
    for _, name in sorted(entries, reverse=True)[KEPT_RENDERS:]:
        shutil.rmtree(os.path.join(folder, name), ignore_errors=True)


def _stamp(markdown):
    h = hashlib.sha256(markdown.encode())
    for path in (STYLE, os.path.abspath(__file__)):
        with open(path, "rb") as f:
            h.update(b"\0" + f.read())
    return h.hexdigest()


SECTIONS = {"input": "Input", "output": "Output", "subtasks": "Subtasks",
            "examples": "Examples", "notes": "Notes"}


def sections(p, text=None, streams=None):
    """The filled statement cut at its second-level headings: "title", then
    "legend" (what precedes the first heading, the limits left out), and
    "input", "output", "subtasks", "examples", "notes" as present."""
    markdown = fill(p, text, streams)
    markdown = re.sub(r"(?ms)^::: limits\n.*?^:::\n", "", markdown)
    head, *rest = re.split(r"(?m)^## ", markdown)
    m = re.match(r"(?s)\s*# ([^\n]*)\n(.*)", head)
    if not m:
        raise StatementError(f"{source_path(p)}: no title (a first line '# Title')")
    out = {"title": m.group(1).strip(), "legend": m.group(2).strip()}
    names = {v: k for k, v in SECTIONS.items()}
    for chunk in rest:
        heading, _, body = chunk.partition("\n")
        if heading.strip() not in names:
            raise StatementError(f"{source_path(p)}: unknown section '{heading.strip()}' "
                                 f"(the sections are {', '.join(SECTIONS.values())})")
        out[names[heading.strip()]] = body.strip()
    return out


def latex(markdown):
    """Pandoc: Markdown with TeX math to a LaTeX fragment, inline math as
    $...$ (the form Polygon's statement sections take)."""
    done = subprocess.run(["pandoc", "--from", "markdown", "--to", "latex", "--wrap=preserve"],
                          input=markdown.encode(), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120)
    if done.returncode != 0 or done.stderr.strip():
        raise StatementError(f"pandoc to LaTeX: {done.stderr.decode().strip()}")
    return re.sub(r"(?s)\\\((.*?)\\\)", r"$\1$", done.stdout.decode())


def scoring_latex(p):
    """The subtask table as a plain LaTeX tabular (no package needed)."""
    rows = "".join(f"{i} & {p.points[g]} & {latex(p.bounds[g]).strip()} \\\\ \\hline\n"
                   for i, g in enumerate(p.groups, 1))
    return ("\\begin{tabular}{|l|l|l|}\n\\hline\n"
            "Subtask & Points & Constraints \\\\ \\hline\n" + rows + "\\end{tabular}\n\n" +
            scoring_rule(p) + "\n")


def write_cms(p, dest):
    """CMS: the task's statement as dest/statement.pdf (the italy_yaml
    loader's statement/statement.pdf), rendered (or its kept render copied)
    in a folder of its own, so that an export never reads a copy another run
    is writing."""
    os.makedirs(dest, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="statement.") as work:
        shutil.copyfile(render(p, work)["pdf"], os.path.join(dest, "statement.pdf"))
    return [os.path.join(dest, "statement.pdf")]


def write_polygon(p, folder, language="english"):
    """Polygon: the statement in a package folder. The sections name.tex,
    legend.tex, input.tex, output.tex, scoring.tex and notes.tex (LaTeX with
    $ math) and the examples as example.01 with its answer example.01.a,
    numbered in the statement's order, go to statement-sections/<language>/
    and statements/<language>/; the rendered statement to
    statements/.pdf/<language>/problem.pdf and
    statements/.html/<language>/problem.html. Returns the <statement> lines
    of problem.xml's <statements> for the PDF and the HTML."""
    parts = sections(p)
    written = {"name.tex": parts["title"] + "\n", "scoring.tex": scoring_latex(p)}
    for key in ("legend", "input", "output", "notes"):
        if key in parts:
            written[key + ".tex"] = latex(parts[key])
    for i, (given, answer) in enumerate(files(p)["examples"], 1):
        written[f"example.{i:02d}"] = _read(given).decode()
        written[f"example.{i:02d}.a"] = _read(answer).decode()
    for sub in ("statement-sections", "statements"):
        dest = os.path.join(folder, sub, language)
        os.makedirs(dest, exist_ok=True)
        for name, text in written.items():
            with open(os.path.join(dest, name), "w") as f:
                f.write(text)
    lines = []
    with tempfile.TemporaryDirectory(prefix="statement.") as work:
        paths = render(p, work)
        for kind, mime in (("pdf", "application/pdf"), ("html", "text/html")):
            path = f"statements/.{kind}/{language}/problem.{kind}"
            os.makedirs(os.path.dirname(os.path.join(folder, path)), exist_ok=True)
            shutil.copyfile(paths[kind], os.path.join(folder, path))
            charset = ' charset="UTF-8"' if kind == "html" else ""
            lines.append(f'<statement{charset} language="{language}" path="{path}" '
                         f'type="{mime}"/>')
    return lines


STANDARD_STREAMS = {"input": "the standard input", "output": "the standard output"}


def write_kattis(p, folder, language="en"):
    """Kattis problem package format, 2025-09: the statement as
    statement/problem.<language>.md, Markdown with $ math, without the
    problem's name, which the judging system prints from problem.yaml, and
    without the samples of data/sample/, which it appends. It holds no
    limits, which problem.yaml gives. Programs there read standard input and
    write standard output, and the text says so. The subtasks are a list:
    a table with a line wider than pandoc's columns gets relative column
    widths, which problemtools' LaTeX class cannot typeset."""
    parts = sections(p, streams=STANDARD_STREAMS)
    items = "\n".join(f"- Subtask {i} ({p.points[g]} points): {p.bounds[g]}"
                      for i, g in enumerate(p.groups, 1))
    parts["subtasks"] = parts["subtasks"].replace(_subtasks(p).strip(),
                                                  items + "\n\n" + scoring_rule(p))
    markdown = [parts["legend"]]
    for key in ("input", "output", "subtasks", "notes"):
        if key in parts:
            markdown.append(f"## {SECTIONS[key]}\n\n{parts[key]}")
    return _write_statement(folder, os.path.join("statement", f"problem.{language}.md"),
                            "\n\n".join(markdown) + "\n")


def write_kattis_legacy(p, folder, language="en"):
    """Kattis problem package format, legacy: the statement as
    problem_statement/problem.<language>.tex, a LaTeX body for problemtools'
    problemset class (problem2pdf), opening with \\problemname; the samples
    of data/sample/ follow the body, so it shows none, nor the limits. The
    subtasks are a plain tabular (scoring_latex), which needs no package
    that class does not load."""
    parts = sections(p, streams=STANDARD_STREAMS)
    body = [f"\\problemname{{{parts['title']}}}\n", latex(parts["legend"])]
    for key in ("input", "output"):
        body.append(f"\\section*{{{SECTIONS[key]}}}\n" + latex(parts[key]))
    body.append("\\section*{Subtasks}\n" + scoring_latex(p))
    if "notes" in parts:
        body.append("\\section*{Notes}\n" + latex(parts["notes"]))
    return _write_statement(folder, os.path.join("problem_statement", f"problem.{language}.tex"),
                            "\n".join(body))


def _write_statement(folder, name, text):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    cli.add_common(parser, "build", "package")
    parser.add_argument("--problem", action="append")
    cli.add_jobs(parser)
    args = parser.parse_args()
    status = 0
    package_dir = os.path.abspath(args.package)
    try:
        names = package.chosen(package_dir, args.problem)
    except package.PackageError as e:
        print(f"error: {e}", file=sys.stderr)
        return 2
    for name in names:
        try:
            p = package.load(package_dir, name, os.path.abspath(args.build))
            disagreements = bound_disagreements(p)
            if disagreements:
                raise StatementError("\n".join(disagreements))
            prepare.prepare(p, args.jobs)
            paths = render(p)
            if not images_current(p, paths):
                write_images(p, paths)
            print(f"{name}: {paths['html']}, {paths['pdf']}, page images in {shots_dir(p)}")
        except (package.PackageError, StatementError) as e:
            print(f"error: {e}", file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
