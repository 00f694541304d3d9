"""The statements: each group's constraints as declared in problem.txt hold
in the validator at their boundary; every statement renders, without a
warning, to HTML and to a PDF that shows the limits, the subtask table and
every example with its math typeset, in embedded fonts, the math font the
style names, with no last page of only a few lines (the PDF's pages and a
shot of the HTML page are kept as images under <build>/statements/shots/,
as make statements writes them); a statement that
shows a sample outside the plan, or an answer other than the main
solution's, is refused."""
import atexit
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(os.environ.get("BUILD_DIR", os.path.join(ROOT, "build")))
SHOTS = os.path.join(BUILD, "statements", "shots")
sys.path.insert(0, os.path.join(ROOT, "tools"))
from statements import browser  # noqa: E402
from model import hooks  # noqa: E402
from model import package  # noqa: E402
from prepare import prepare  # noqa: E402
from statements import statement  # noqa: E402
from sandbox import judge  # noqa: E402


def load(name, build=BUILD):
    return package.load(os.path.join(ROOT, "package"), name, build)


def validator_accepts(problem, group, text):
    done = subprocess.run([os.path.join(BUILD, "package", problem, "validator"),
                           "--group", group], input=text.encode(), capture_output=True,
                          timeout=60)
    return done.returncode == 0


def bound_probes():
    """(problem, group, where the constraint is written ("bounds": the
    group's bounds in problem.txt; "input": the statement's input section),
    the text written there, a test at the boundary (valid) and one just past
    it (invalid)), from each problem's hooks (BOUND_PROBES)."""
    return [(name, *probe) for name in package.problems()
            for probe in hooks.get(load(name), "BOUND_PROBES", [])]


class Bounds(unittest.TestCase):
    def test_declared_bounds_are_the_validators(self):
        for problem, group, where, text, inside, outside in bound_probes():
            with self.subTest(problem=problem, group=group, text=text):
                p = load(problem)
                if where == "bounds":
                    self.assertIn(text, p.bounds[group])
                else:
                    with open(statement.source_path(p)) as f:
                        self.assertIn(text, f.read())
                self.assertTrue(validator_accepts(problem, group, inside))
                self.assertFalse(validator_accepts(problem, group, outside))

    def test_a_bound_the_validator_contradicts_fails_make_with_both_named(self):
        # A problem of its own whose validator holds n to 1000 in small;
        # probes of a statement that says otherwise -> the message's end.
        cases = [
            (("small", "bounds", r"n \le 1000", "1000\n", "1001\n"), None),
            (("small", "bounds", r"n \le 2000", "1000\n", "2001\n"),
             " is not in its bounds in {pkg}/problem.txt ('$n \\le 1000$'): the probe and the "
             "statement disagree"),
            (("small", "bounds", r"n \le 1000", "2000\n", "2001\n"),
             ": the validator {pkg}/validator.cpp refuses the test on the bound ('2000'): group "
             "small: line 1: n = 2000 violates [0, 1000]; the statement and the validator "
             "disagree"),
            (("full", "bounds", r"n \le 10^9", "1000000000\n", "999999999\n"),
             ": the validator {pkg}/validator.cpp accepts the test just past the bound "
             "('999999999'); the statement and the validator disagree"),
        ]
        files = {
            "problem.txt": "main demo_main\ngroups small full\npoints small 40 full 60\n"
                           "time 1\nmemory 64\nbench-floor demo_main floor_demo\n"
                           "bounds small  $n \\le 1000$\nbounds full  $n \\le 10^9$\n",
            "tests.txt": "small  example  sample 01\nfull  sample 02\n",
            "verdicts.txt": "demo_main * OK - main solution\ndemo_main score 100\n",
        }
        validator = ("#!/bin/sh\nread n\nhi=1000000000; [ \"$2\" = small ] && hi=1000\n"
                     "[ \"$n\" -le \"$hi\" ] && exit 0\n"
                     "echo \"line 1: n = $n violates [0, $hi]\" >&2; exit 1\n")
        with tempfile.TemporaryDirectory() as work:
            pkg = os.path.join(work, "package", "demo")
            tools = os.path.join(work, "build", "package", "demo")
            os.makedirs(pkg)
            os.makedirs(tools)
            for name, text in [*files.items(), ("../../build/package/demo/validator", validator)]:
                with open(os.path.join(pkg, name), "w") as f:
                    f.write(text)
            os.chmod(os.path.join(tools, "validator"), 0o755)
            for probe, said in cases:
                with self.subTest(probe=probe):
                    with open(os.path.join(pkg, "hooks.py"), "w") as f:
                        f.write(f"BOUND_PROBES = [{probe!r}]\n")
                    hooks._loaded.clear()
                    p = package.load(os.path.join(work, "package"), "demo",
                                     os.path.join(work, "build"))
                    found = statement.bound_disagreements(p)
                    if said is None:
                        self.assertEqual(found, [])
                    else:
                        start = f"{package.shown(pkg)}/hooks.py: the bound '{probe[2]}' of " \
                                f"group {probe[0]}"
                        self.assertEqual(found, [start + said.format(pkg=package.shown(pkg))])

    def test_every_constrained_group_is_probed(self):
        probed = {(row[0], row[1]) for row in bound_probes() if row[2] == "bounds"}
        for name in package.problems():
            p = load(name)
            self.assertEqual(list(p.bounds), p.groups)
            for group in p.groups:
                if "$" in p.bounds[group] or group != p.groups[-1]:
                    self.assertIn((name, group), probed)


def examples_only(name, work):
    """The problem with its plan cut down to the examples, made into work
    with the build's generator, validator, checker and programs."""
    os.makedirs(os.path.join(work, "package", name))
    p = load(name, work)
    for tool in ("generator", "validator") + (("checker",) if p.checker_source else ()):
        os.symlink(os.path.join(BUILD, "package", name, tool),
                   os.path.join(work, "package", name, tool))
    os.symlink(os.path.join(BUILD, "bin"), os.path.join(work, "bin"))
    p.tests = [t for t in p.tests if t.example]
    prepare.prepare(p, 4, log=lambda *a: None)
    return p


_SHARED = {}   # problem -> its examples_only package, made once per run of this script


def shared_examples(name):
    """examples_only of the problem in a folder of this run's own, shared by
    the tests that render its statement, so that each renders it once. Its
    kept renders are the build's: the statement shows the same examples,
    so a render make kept is this text's too."""
    if name not in _SHARED:
        work = tempfile.mkdtemp(prefix=f"statement_test.{name}.")
        atexit.register(shutil.rmtree, work, True)
        kept = os.path.join(BUILD, "statements", "renders")
        os.makedirs(kept, exist_ok=True)
        os.makedirs(os.path.join(work, "statements"))
        os.symlink(kept, os.path.join(work, "statements", "renders"))
        _SHARED[name] = examples_only(name, work)
    return _SHARED[name]


def png_pixels(path):
    """Width, height and the grey level (0-255) of every pixel of a PNG as
    Chromium and pdftoppm write them."""
    width, channels, rows = browser.png_rows(path)
    grey = [min(row[x * channels:x * channels + 3]) for row in rows for x in range(width)]
    return width, len(rows), grey


def dark_share(grey):
    return sum(1 for g in grey if g < 128) / len(grey)


def pdf_text(path, *options):
    return subprocess.run(["pdftotext"] + list(options) + [path, "-"], capture_output=True,
                          check=True).stdout.decode()


def pdf_fonts(path):
    """(name without its subset prefix, type, embedded) of every font of a
    PDF, as pdffonts lists them."""
    out = subprocess.run(["pdffonts", path], capture_output=True, check=True).stdout.decode()
    fonts = []
    for row in out.splitlines()[2:]:
        m = re.match(r"(\S+)\s+(Type 3|Type 1C?|CID TrueType|TrueType|CID Type 0C?|\S+)\s+"
                     r"\S+\s+(yes|no)", row)
        fonts.append((re.sub(r"^[A-Z]{6}\+", "", m.group(1)), m.group(2), m.group(3) == "yes"))
    return sorted(fonts)


def math_font():
    """The PostScript name of the font the style sets the maths in."""
    with open(statement.STYLE) as f:
        family = re.search(r'(?m)^math \{ font-family: "([^"]+)"', f.read()).group(1)
    out = subprocess.run(["fc-match", "-f", "%{postscriptname}", family], capture_output=True,
                         check=True).stdout.decode()
    return out


def pdf_pages(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, check=True).stdout.decode()
    return int(re.search(r"(?m)^Pages:\s+(\d+)", info).group(1))


def shows_in_order(layout, lines, column):
    """Whether the lines appear in order in pdftotext's layout text, each as
    the start (column 0) or the end (column 1) of a line of it."""
    found = 0
    for row in layout.splitlines():
        row = row.strip()
        if found < len(lines) and (row.startswith(lines[found]) if column == 0
                                   else row.endswith(lines[found])):
            found += 1
    return found == len(lines)


class Rendering(unittest.TestCase):
    def test_statements_render_with_everything_filled_in(self):
        os.makedirs(SHOTS, exist_ok=True)
        for name in package.problems():
            with self.subTest(problem=name), tempfile.TemporaryDirectory() as work:
                p = shared_examples(name)
                paths = statement.render(p, os.path.join(work, "statements"))
                with open(paths["html"]) as f:
                    page = f.read()
                self.assertIn("<math", page)
                self.assertNotIn("{{", page)
                self.assertIsNone(re.search(r"<(link|script|img)\b|\burl\(", page),
                                  "the page loads something from outside")
                visible = re.sub(r"<[^>]*>", "", re.sub(r"(?s)<math\b.*?</math>|<style>.*?</style>",
                                                       "", page))
                self.assertNotIn("$", visible)

                text = pdf_text(paths["pdf"], "-layout")
                for shown in (f"Input file: {name}.in", f"Output file: {name}.out",
                              f"Time limit: {statement._seconds(p.limits.cpu)}",
                              f"Memory limit: {p.limits.memory_mb} megabytes",
                              "Subtask", "Points", "Constraints"):
                    self.assertIn(shown, text)
                with open(paths["markdown"]) as f:
                    source = re.sub(r"(?s)~~~+.*?~~~+|`[^`]*`", "", f.read())
                self.assertEqual(page.count("<math"), len(re.findall(r"\$[^$]+\$", source)))
                if r"\le" in source:
                    self.assertIn("≤", text)
                self.assertNotIn("$", text)
                self.assertIsNone(re.search(r"\\[A-Za-z]+", text), "raw TeX in the PDF")
                for i, group in enumerate(p.groups, 1):
                    self.assertRegex(text, rf"(?m)^\s*{i}\s+{p.points[group]}\s+\S")
                # numbered within the statement, no test number of the package
                self.assertEqual(re.findall(r"(?m)^\s*Example (.*?)\s*$", text),
                                 [str(i) for i in range(1, len(statement.examples(p)) + 1)])
                for t in statement.examples(p):
                    for column, path in enumerate((p.input_path(t), p.answer_path(t))):
                        with open(path) as f:
                            lines = [line.strip() for line in f.read().splitlines()]
                        self.assertTrue(shows_in_order(text, lines, column), path)

                self.assertIsNone(re.search(r"<col\b[^>]*width", page),
                                  "a table with fixed column widths")
                self.assertIn("Stack limit: 256 megabytes", text)
                self.assertIn(statement.scoring_rule(p), " ".join(text.replace("’", "'").split()))
                for t in statement.examples(p):
                    with open(p.answer_path(t), "rb") as f:
                        if f.read() == b"\n":
                            self.assertIn("Output (an empty line)", text)

                # Every font embedded, none drawn as Type 3 glyphs, and the
                # maths in the font the style names, on every render.
                fonts = pdf_fonts(paths["pdf"])
                self.assertTrue(all(embedded for _, _, embedded in fonts), fonts)
                self.assertNotIn("Type 3", [kind for _, kind, _ in fonts])
                self.assertIn(math_font(), [name for name, _, _ in fonts])
                again = os.path.join(work, "again.pdf")
                statement.print_pdf(paths["html"], again)
                self.assertEqual(set(pdf_fonts(again)), set(fonts))

                # No last page of only a few lines.
                pages = pdf_pages(paths["pdf"])
                if pages > 1:
                    last = pdf_text(paths["pdf"], "-layout", "-f", str(pages), "-l", str(pages))
                    self.assertGreater(len([ln for ln in last.splitlines() if ln.strip()]),
                                       statement.FEW_LINES)

                images = statement.write_images(p, paths, SHOTS)
                self.assertEqual(images, [os.path.join(SHOTS, f"{name}-pdf-{n}.png")
                                          for n in range(1, pages + 1)] +
                                 [os.path.join(SHOTS, f"{name}-html.png")])
                for image in images[:-1]:
                    _, _, grey = png_pixels(image)
                    self.assertGreater(dark_share(grey), 0.002, image)
                width, height, grey = png_pixels(images[-1])
                self.assertEqual((width, height), (900, 1400))
                self.assertGreater(dark_share(grey), 0.002)


class KeptRenders(unittest.TestCase):
    """A statement rendered once is copied wherever it is rendered again,
    until its text changes; a render that was pruned meanwhile is made
    again."""

    def test_a_render_is_kept_until_the_text_changes(self):
        name = package.problems()[0]
        with tempfile.TemporaryDirectory() as work:
            p = examples_only(name, work)
            first = statement.render(p, os.path.join(work, "a"))
            real_browse = statement.browse

            def no_browser(*args):
                raise AssertionError(f"rendered again: {args}")
            statement.browse = no_browser
            try:
                copied = statement.render(p, os.path.join(work, "b"))
            finally:
                statement.browse = real_browse
            for kind in ("html", "pdf"):
                with open(first[kind], "rb") as a, open(copied[kind], "rb") as b:
                    self.assertEqual(a.read(), b.read(), kind)

            # another text is rendered, and kept beside the first
            with open(statement.source_path(p)) as f:
                source = f.read()
            changed = statement.render(p, os.path.join(work, "c"), source + "\nOne more line.\n")
            self.assertIn("One more line.", pdf_text(changed["pdf"]))
            kept = os.path.join(work, "statements", "renders", name)
            self.assertEqual(len(os.listdir(kept)), 2)

            # a kept render pruned by another run is made again
            for entry in os.listdir(kept):
                shutil.rmtree(os.path.join(kept, entry))
            again = statement.render(p, os.path.join(work, "d"))
            self.assertEqual(pdf_text(again["pdf"]), pdf_text(first["pdf"]))
            self.assertEqual(len(os.listdir(kept)), 1)

            # only the newest few of a problem are kept
            for i in range(statement.KEPT_RENDERS + 2):
                statement._keep_render(p, f"{i:064x}", again["pdf"][:-4])
            self.assertEqual(len(os.listdir(kept)), statement.KEPT_RENDERS)


def tampered(p):
    """(what is added to a statement's source, what the refusal says), for
    a statement that shows every example of the plan."""
    shown = sum(1 for t in p.tests if t.example) + 1   # the number of the added sample
    first = next(t for t in p.tests if t.example)
    with open(p.input_path(first)) as f:
        given = f.read()
    with open(p.answer_path(first)) as f:
        answer = f.read().strip()
    return [
        ("~~~\nnot a test\n~~~\n\n~~~\n0\n~~~\n", f"sample {shown} is not a test of the plan"),
        (f"~~~\n{given}~~~\n\n~~~\n{answer} x\n~~~\n",
         f"sample {shown} (test {first.name}) shows the answer '{answer} x', "
         f"the main solution {p.main} writes '{answer}'"),
        (f"~~~\n{given}~~~\n", f"sample {shown} (test {first.name}) shows no answer"),
        ("{{answers}}\n", "unknown placeholder {{answers}}"),
    ]


class Samples(unittest.TestCase):
    def test_only_plan_tests_with_the_main_answers_are_shown(self):
        for name in package.problems():
            with self.subTest(problem=name), tempfile.TemporaryDirectory() as work:
                p = shared_examples(name)
                with open(statement.source_path(p)) as f:
                    source = f.read()
                for added, message in tampered(p):
                    with self.subTest(added=added[:40]):
                        with self.assertRaises(statement.StatementError) as caught:
                            statement.render(p, os.path.join(work, "out"), source + "\n" + added)
                        self.assertIn(message, str(caught.exception))
                without = source.replace("{{examples}}", "")
                with self.assertRaises(statement.StatementError) as caught:
                    statement.render(p, os.path.join(work, "out"), without)
                self.assertIn("no {{examples}}", str(caught.exception))

    def test_files_name_the_rendered_statement_and_its_examples(self):
        for name in package.problems():
            with self.subTest(problem=name):
                p = load(name)
                got = statement.files(p)
                base = os.path.join(BUILD, "statements", name)
                self.assertEqual([got[k] for k in ("markdown", "html", "pdf")],
                                 [base + ".md", base + ".html", base + ".pdf"])
                self.assertEqual(got["examples"], [(p.input_path(t), p.answer_path(t))
                                                   for t in p.tests if t.example])


class FilledIn(unittest.TestCase):
    """The figures a statement shows come from its own package: a made-up
    problem with limits no package of the set has."""

    def test_limits_subtasks_and_examples_of_the_package(self):
        with tempfile.TemporaryDirectory() as work:
            p = package.Problem(name="odd", root=work, build=work, main="odd_ref",
                                groups=["tiny", "all"])
            p.limits = judge.Limits(cpu=2.5, memory_mb=48, output_mb=3)
            p.points = {"tiny": 35, "all": 65}
            p.bounds = {"tiny": "$n \\le 7$", "all": "$n \\le 10^{9}$"}
            p.tests = [package.Test(1, ["tiny"], "sample 01", 1),
                       package.Test(2, ["all"], "sample 02", 2, example=True)]
            os.makedirs(p.test_dir)
            for suffix, data in ((".in", b"9\n"), (".ans", b"81\n")):
                with open(os.path.join(p.test_dir, "02" + suffix), "wb") as f:
                    f.write(data)
            text = statement.fill(p, "# Odd\n\n{{limits}}\n\n{{subtasks}}\n\n{{examples}}\n")
        self.assertIn("| Input file: `odd.in`\n| Output file: `odd.out`\n"
                      "| Time limit: 2.5 seconds\n| Memory limit: 48 megabytes\n"
                      "| Stack limit: 48 megabytes (within the memory limit)\n", text)
        rows = [line.split("|")[1:4] for line in text.splitlines() if line.startswith("| ")
                and line.split("|")[1].strip() in ("1", "2")]
        self.assertEqual([[cell.strip() for cell in row] for row in rows],
                         [["1", "35", "$n \\le 7$"], ["2", "65", "$n \\le 10^{9}$"]])
        self.assertIn("###### Example 1\n", text)
        self.assertNotIn("Example 2", text)
        self.assertIn("~~~\n9\n~~~", text)
        self.assertIn("~~~\n81\n~~~", text)


class Exports(unittest.TestCase):
    """The statement as each contest system takes it, read back."""

    def test_cms_polygon_and_kattis_statements(self):
        for name in package.problems():
            with self.subTest(problem=name), tempfile.TemporaryDirectory() as work:
                p = shared_examples(name)
                rendered = statement.render(p)
                title = statement.title(p)

                cms = statement.write_cms(p, os.path.join(work, "cms", "statement"))
                self.assertEqual([os.path.basename(c) for c in cms], ["statement.pdf"])
                self.assertEqual(pdf_text(cms[0]), pdf_text(rendered["pdf"]))

                folder = os.path.join(work, "polygon")
                xml = statement.write_polygon(p, folder)
                self.assertEqual(xml, [
                    '<statement language="english" path="statements/.pdf/english/problem.pdf" '
                    'type="application/pdf"/>',
                    '<statement charset="UTF-8" language="english" '
                    'path="statements/.html/english/problem.html" type="text/html"/>'])
                copy = os.path.join(folder, "statements", "{}", "english", "problem.{}")
                self.assertEqual(pdf_text(copy.format(".pdf", "pdf")), pdf_text(rendered["pdf"]))
                with open(copy.format(".html", "html"), "rb") as a, \
                        open(rendered["html"], "rb") as b:
                    self.assertEqual(a.read(), b.read())
                shown = statement.examples(p)
                for sub in ("statement-sections", "statements"):
                    polygon = os.path.join(folder, sub, "english")
                    names = sorted(f for f in os.listdir(polygon) if f.startswith("example."))
                    self.assertEqual(names, sorted(f"example.{i:02d}{a}" for i in
                                                   range(1, len(shown) + 1) for a in ("", ".a")))
                    for i, t in enumerate(shown, 1):
                        for suffix, path in (("", p.input_path(t)), (".a", p.answer_path(t))):
                            with open(os.path.join(polygon, f"example.{i:02d}{suffix}"),
                                      "rb") as a, open(path, "rb") as b:
                                self.assertEqual(a.read(), b.read())
                    with open(os.path.join(polygon, "name.tex")) as f:
                        self.assertEqual(f.read().strip(), title)
                    for section in ("legend", "input", "output", "notes", "scoring"):
                        with open(os.path.join(polygon, section + ".tex")) as f:
                            text = f.read()
                        self.assertNotIn("\\(", text)
                        self.assertNotIn("{{", text)
                    with open(os.path.join(polygon, "input.tex")) as f:
                        self.assertIn(f"\\texttt{{{name}.in}}", f.read())
                    with open(os.path.join(polygon, "scoring.tex")) as f:
                        scoring = f.read()
                    for i, group in enumerate(p.groups, 1):
                        self.assertIn(f"{i} & {p.points[group]} & ", scoring)

                kattis = os.path.join(work, "kattis")
                self.assertEqual(statement.write_kattis(p, kattis),
                                 os.path.join(kattis, "statement", "problem.en.md"))
                self.assertEqual(statement.write_kattis_legacy(p, kattis),
                                 os.path.join(kattis, "problem_statement", "problem.en.tex"))
                with open(os.path.join(kattis, "statement", "problem.en.md")) as f:
                    text = f.read()
                self.assertNotIn(title, text.split("\n")[0])
                for heading in ("Input", "Output", "Subtasks"):
                    self.assertIn(f"\n## {heading}\n", text)
                self.assertNotIn("{{", text)
                for i, group in enumerate(p.groups, 1):
                    self.assertIn(f"\n- Subtask {i} ({p.points[group]} points): ", text)
                self.assertNotIn("|", text.split("## Subtasks")[1].split("\n## ")[0])
                self.assertIn(statement.scoring_rule(p), text)
                self.assertNotIn(":::", text)
                self.assertNotIn("~~~", text)
                self.assertNotIn("Time limit", text)
                self.assertNotIn(f"{name}.in", text)
                self.assertIn("the standard input", text)
                with open(os.path.join(kattis, "problem_statement", "problem.en.tex")) as f:
                    text = f.read()
                self.assertTrue(text.startswith(f"\\problemname{{{title}}}\n"))
                for heading in ("Input", "Output", "Subtasks"):
                    self.assertIn(f"\\section*{{{heading}}}", text)
                self.assertNotIn("longtable", text)
                self.assertNotIn("Example", text)


if __name__ == "__main__":
    unittest.main()
