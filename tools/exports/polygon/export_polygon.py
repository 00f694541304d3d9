#!/usr/bin/python3
"""Polygon packages: build/export/polygon/<problem>/ for every problem,
written by `export.py --target polygon` (make export).

  export_polygon.py --tags     each program's tag and what it cannot say

A package holds problem.xml, tests/NN with the answers tests/NN.a, files/
(the generator, the validator val.cpp and the checker check.cpp, each one
file with the project's headers inlined; the checker is the problem's own,
or the token comparison, behind the testlib front end), solutions/ (the
one-file source of every program, C++ or Python 3, tagged from
verdicts.txt) and the statement: its sections and examples in
statement-sections/english/ and statements/english/, the PDF and the HTML
in statements/.pdf/english/ and statements/.html/english/.

Polygon puts a test in exactly one group and lets a group depend on others:
a group's points then need every test of the groups it depends on. A
project group that contains another group's tests (a group of small
inputs within one of larger inputs) depends on it and holds only the tests
beyond it; the complete group depends on every other group. A test lying
in groups neither of which contains the other (two subtasks that each
restrict a different bound) cannot be expressed that way without changing
a group's points, so it is written once per such group, as
identical tests. Tests are numbered group by group in the groups' order, in
plan order within a group, since Polygon wants a group's tests
consecutive."""
import argparse
import os
import shutil
import sys
from xml.sax.saxutils import quoteattr

import cli
from exports import limits
from exports.shared import ExportError, expected, program_source, programs_of
from model import package
from model import score
from model.verdict import VERDICTS, Verdict, in_order
from sources import single
from statements import statement

ROOT = cli.ROOT
SOURCE_TYPE = "cpp.g++17"
# Polygon's source type of each language of the package's programs.
LANGUAGE_TYPES = {"cpp": SOURCE_TYPE, "python3": "python.3"}
# Polygon names the checker of a package files/check.cpp, and CMS's Polygon
# loader looks for it there; a validator keeps the name it was given.
CHECKER = "check.cpp"
VALIDATOR = "val.cpp"

# Polygon's solution tags: the verdicts a tagged solution may get on any
# test, and those of which it must get one somewhere (None: nothing required).
TAGS = {
    "accepted": ({Verdict.OK}, None),
    "wrong-answer": ({Verdict.OK, Verdict.WA}, {Verdict.WA}),
    "time-limit-exceeded": ({Verdict.OK, Verdict.TL}, {Verdict.TL}),
    "time-limit-exceeded-or-accepted": ({Verdict.OK, Verdict.TL}, None),
    "memory-limit-exceeded": ({Verdict.OK, Verdict.ML}, {Verdict.ML}),
    "time-limit-exceeded-or-memory-limit-exceeded": ({Verdict.OK, Verdict.TL, Verdict.ML},
                                                     {Verdict.TL, Verdict.ML}),
    "rejected": (set(VERDICTS), set(VERDICTS) - {Verdict.OK}),
}


def group_dependencies(p):
    """(dependencies, own) per group: the groups its points need as well,
    and the tests it holds itself; together they cover exactly the tests its
    points depend on."""
    sets = {g: {t.number for t in score.tests_of(p, g)} for g in p.groups}
    deps, own = {}, {}
    for g in p.groups:
        d = [h for h in score.required_groups(p, g) if sets[h] < sets[g]]
        rest = sets[g] - set().union(*(sets[h] for h in d))
        if not rest and g != score.complete(p):
            d, rest = [], sets[g]
        if not rest:
            raise ExportError(f"{p.name}: group {g} has no test of its own")
        deps[g], own[g] = d, rest
    return deps, own


def tag_of(p, program):
    if program == p.main:
        return "main"
    permitted, required = expected(p, program)
    for tag, (allowed, needs) in TAGS.items():
        if permitted <= allowed and (needs is None or required & needs):
            return tag
    raise ExportError(f"{p.name}: no Polygon tag fits {program} (permitted "
                      f"{','.join(sorted(permitted))}, required {','.join(sorted(required))})")


def beyond_tag(p, program, tag):
    """What verdicts.txt says of a program that its tag does not."""
    if tag in ("main", "accepted"):
        return "nothing"
    parts = []
    cells = p.expectations[program]
    for g in p.groups + ["any"]:
        e = cells.get(g)
        if e is None:
            continue
        text = "/".join(in_order(e.permitted))
        if e.required:
            text += ", needs " + "/".join(sorted(e.required))
        parts.append(f"{g} {text}")
    score = p.scores.get(program)
    if score is not None:
        parts.append(f"score {score}")
    return "which groups fail and how: " + "; ".join(parts)


def tool_sources(p):
    """The generator, the validator and the checker (the problem's own, or
    the token comparison) as files/ holds them, each one file with the
    project's headers inlined. The validator exits 3
    on an invalid test and on a wrong command line, as testlib's validators
    do."""
    return {
        "generator.cpp": single.expand(os.path.join(p.root, "generator.cpp"), [single.LIB]),
        VALIDATOR: "// testlib's status for an invalid test and a wrong command line\n"
                   "#define INVALID_EXIT 3\n#define USAGE_EXIT 3\n" +
                   single.expand(os.path.join(p.root, "validator.cpp"), [single.LIB]),
        CHECKER: single.checker(os.path.join(single.LIB, "checker.cpp"), p.checker_comparison(),
                                [single.LIB]),
    }


def export(p, out):
    deps, own = group_dependencies(p)
    entries = []  # (group, test) in Polygon's order
    for g in p.groups:
        entries += [(g, t) for t in p.tests if t.number in own[g]]
    if len(entries) > 99:
        raise ExportError(f"{p.name}: {len(entries)} tests do not fit two-digit numbers")
    folder = os.path.join(out, p.name)
    shutil.rmtree(folder, ignore_errors=True)
    for sub in ("tests", "files", "solutions"):
        os.makedirs(os.path.join(folder, sub))

    lines = []
    shown = set()
    for k, (g, t) in enumerate(entries, 1):
        shutil.copyfile(p.input_path(t), os.path.join(folder, "tests", f"{k:02d}"))
        shutil.copyfile(p.answer_path(t), os.path.join(folder, "tests", f"{k:02d}.a"))
        kind, *args = t.source.split()
        attrs = [("method", "generated" if kind == "generator" else "manual")]
        if kind == "generator":
            attrs.append(("cmd", " ".join(["generator"] + args)))
        if t.example and t.number not in shown:
            attrs.append(("sample", "true"))
            shown.add(t.number)
        last = all(gg != g for gg, _ in entries[k:])
        attrs += [("group", g), ("points", f"{float(p.points[g]) if last else 0.0}")]
        lines.append("        <test " + " ".join(f"{a}={quoteattr(v)}" for a, v in attrs) + "/>")

    for name, text in tool_sources(p).items():
        with open(os.path.join(folder, "files", name), "w") as f:
            f.write(text)

    solutions = []
    for prog in programs_of(p):
        with open(os.path.join(folder, "solutions", prog.name + prog.extension), "w") as f:
            f.write(program_source(p, prog.name))
        solutions.append((prog, tag_of(p, prog.name)))

    for breach in limits.static_breaches(p):
        raise ExportError(breach)
    ms = int(round(p.limits.cpu * 1000))
    statements = statement.write_polygon(p, folder)
    x = ['<?xml version="1.0" encoding="utf-8" standalone="no"?>',
         f'<problem revision="1" short-name={quoteattr(p.name)}>',
         "  <names>",
         f'    <name language="english" value={quoteattr(statement.title(p))}/>',
         "  </names>",
         "  <statements>"] + ["    " + line for line in statements] + [
         "  </statements>",
         f'  <judging input-file={quoteattr(p.name + ".in")} '
         f'output-file={quoteattr(p.name + ".out")}>',
         '    <testset name="tests">',
         f"      <time-limit>{ms}</time-limit>",
         f"      <memory-limit>{p.limits.memory_mb * 1024 * 1024}</memory-limit>",
         f"      <test-count>{len(entries)}</test-count>",
         "      <input-path-pattern>tests/%02d</input-path-pattern>",
         "      <answer-path-pattern>tests/%02d.a</answer-path-pattern>",
         "      <tests>"] + lines + ["      </tests>", "      <groups>"]
    for g in p.groups:
        head = (f'        <group feedback-policy="complete" name={quoteattr(g)} '
                f'points="{float(p.points[g])}" points-policy="complete-group"')
        if deps[g]:
            x.append(head + ">")
            x.append("          <dependencies>")
            x += [f"            <dependency group={quoteattr(h)}/>" for h in deps[g]]
            x.append("          </dependencies>")
            x.append("        </group>")
        else:
            x.append(head + "/>")
    x += ["      </groups>", "    </testset>", "  </judging>", "  <files>", "    <executables>",
          "      <executable>",
          f'        <source path="files/generator.cpp" type="{SOURCE_TYPE}"/>',
          "      </executable>", "    </executables>", "  </files>", "  <assets>",
          '    <checker type="testlib">',
          f'      <source path="files/{CHECKER}" type="{SOURCE_TYPE}"/>',
          "    </checker>", "    <validators>", "      <validator>",
          f'        <source path="files/{VALIDATOR}" type="{SOURCE_TYPE}"/>',
          "      </validator>", "    </validators>", "    <solutions>"]
    for prog, tag in solutions:
        x += [f"      <solution tag={quoteattr(tag)}>",
              f'        <source path="solutions/{prog.name}{prog.extension}" '
              f'type="{LANGUAGE_TYPES[prog.language]}"/>',
              "      </solution>"]
    x += ["    </solutions>", "  </assets>", "</problem>"]
    with open(os.path.join(folder, "problem.xml"), "w") as f:
        f.write("\n".join(x) + "\n")
    return folder


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tags", action="store_true", required=True,
                        help="print each program's tag and what it cannot say")
    parser.parse_args()
    try:
        for name in package.problems():
            p = package.load(os.path.join(ROOT, "package"), name, os.path.join(ROOT, "build"))
            for prog in programs_of(p):
                tag = tag_of(p, prog.name)
                print(f"| `{prog.name}` | `{tag}` | {beyond_tag(p, prog.name, tag)} |")
    except (package.PackageError, ExportError) as e:
        print(f"export_polygon: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
