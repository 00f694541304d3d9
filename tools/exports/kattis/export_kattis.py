#!/usr/bin/env python3
"""Kattis-format problem packages: build/export/kattis/<problem>/ for every
problem, in the 2025-09 layout, with the files older verifiers read;
written by `export.py --target kattis` (make export).

  problem.yaml                       format version, name (the statement's
                                     title), uuid, scoring, limits
  statement/problem.en.md            the statement; the samples and the limits
                                     are shown from data/sample/ and problem.yaml
  problem_statement/problem.en.tex   the same in LaTeX, for the legacy layout
  data/sample/NN.in, NN.ans          the tests shown in the statement
  data/secret/KK-GROUP/NN.in, .ans   a group's tests; a test in several groups
                                     is a file in its first group's folder and
                                     symbolic links in the others
  data/secret/KK-GROUP/test_group.yaml   2025-09: max_score, pass-fail, require_pass
  data/secret/KK-GROUP/testdata.yaml     older layout: accept_score, range, min
  input_validators/validator.cpp     exit 42 valid, 43 invalid; --group NAME
  output_validator/validator.cpp     validator INPUT ANSWER FEEDBACK_DIR < output
  output_validators/validator.cpp    the same, where older verifiers look
  submissions/VERDICT/PROGRAM.cpp    every program behind a standard-input entry point
  submissions/submissions.yaml       per program and group: permitted, required, score
  generators/                        the generator and the plan line of every test

The complete group (the last) requires every other group to pass
(require_pass), so its points need every test, as the scores count them."""
import os
import shutil
import uuid

from sources import single
from statements import statement
from exports.shared import ExportError, expected, program_source, programs_of

HERE = os.path.dirname(os.path.abspath(__file__))
FORMAT = "2025-09"
# The uuid of a problem is derived from its name alone, so a re-export keeps it.
NAMESPACE = uuid.uuid5(uuid.NAMESPACE_URL, "problemset/kattis")
# This format has no memory verdict: a run over the memory limit is a run-time error.
KATTIS = {"OK": "AC", "WA": "WA", "TL": "TLE", "RE": "RTE", "ML": "RTE"}
ORDER = ["AC", "WA", "TLE", "RTE"]
# The submission folders and the verdicts their programs may get on any test,
# and those of which they must get one somewhere.
FOLDERS = [
    ("accepted", {"AC"}, set()),
    ("wrong_answer", {"AC", "WA"}, {"WA"}),
    ("time_limit_exceeded", {"AC", "TLE"}, {"TLE"}),
    ("run_time_error", {"AC", "RTE"}, {"RTE"}),
    ("rejected", {"AC", "WA", "TLE", "RTE"}, {"WA", "TLE", "RTE"}),
]


def problem_uuid(name):
    return str(uuid.uuid5(NAMESPACE, name))


def kattis(verdicts):
    return sorted({KATTIS[v] for v in verdicts}, key=ORDER.index)


def folder_of(p, program):
    permitted, required = expected(p, program)
    permitted, required = set(kattis(permitted)), set(kattis(required))
    for folder, allowed, needs in FOLDERS:
        if permitted <= allowed and (not needs or required & needs):
            return folder
    raise ExportError(f"{p.name}: no submission folder fits {program}")


def group_dirs(p):
    width = max(2, len(str(len(p.groups))))
    return {g: f"{k:0{width}d}-{g}" for k, g in enumerate(p.groups, 1)}


def includes(p):
    """included[g]: the earlier groups whose tests all lie in g (every other
    group for the complete one)."""
    sets = {g: {t.number for t in p.tests if g in t.groups} for g in p.groups}
    out = {}
    for k, g in enumerate(p.groups):
        if g == p.groups[-1]:
            out[g] = p.groups[:-1]
        else:
            out[g] = [h for h in p.groups[:k] if sets[h] and sets[h] <= sets[g]]
    return out


def flow(items):
    return "[" + ", ".join(items) + "]"


def group_score(p, program, group, included):
    """The score of a group the expectations imply: its points when the
    group and every group it requires may only pass, 0 when one of them must
    fail, else anything between."""
    cells = p.expectations[program]
    chain = [group] + included[group]
    if any(cells[g].required - {"OK"} for g in chain):
        return "0"
    if all(cells[g].permitted == {"OK"} for g in chain):
        return str(p.points[group])
    return f"[0, {p.points[group]}]"


def wrapped(p, program):
    """The program's unchanged text behind the standard-input entry point."""
    with open(os.path.join(HERE, "stdio_wrapper.h")) as f:
        entry = f.read()
    return (f"// {program}, wrapped for a judge that gives standard input and standard\n"
            f"// output only: the program's text below is unchanged, its main renamed;\n"
            f"// the entry point at the end runs it in a private folder holding\n"
            f"// {p.name}.in and copies {p.name}.out to standard output.\n"
            f'#define WRAPPED_PROBLEM "{p.name}"\n'
            f"#define main wrapped_main\n"
            f"{program_source(p, program)}"
            f"#undef main\n\n{entry}")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def export(p, out):
    folder = os.path.join(out, p.name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    statement.write_kattis(p, folder)
    title = statement.title(p)
    if not all(c.isalnum() or c in " -'" for c in title):
        raise ExportError(f"{p.name}: the title '{title}' needs quoting in problem.yaml")
    write(os.path.join(folder, "problem.yaml"),
          f"problem_format_version: {FORMAT}\n"
          f"type: scoring\n"
          f"name: {title}\n"
          f"uuid: {problem_uuid(p.name)}\n"
          f"# the programs write their files in a private temporary folder\n"
          f"allow_file_writing: true\n"
          f"limits:\n"
          f"  time_limit: {float(p.limits.cpu)}\n"
          f"  memory: {p.limits.memory_mb}\n")

    data = os.path.join(folder, "data")
    os.makedirs(os.path.join(data, "sample"))
    for t in p.tests:
        if t.example:
            shutil.copyfile(p.input_path(t), os.path.join(data, "sample", t.name + ".in"))
            shutil.copyfile(p.answer_path(t), os.path.join(data, "sample", t.name + ".ans"))

    dirs, included = group_dirs(p), includes(p)
    secret = os.path.join(data, "secret")
    write(os.path.join(secret, "test_group.yaml"),
          "max_score: 100\nscore_aggregation: sum\n")
    write(os.path.join(secret, "testdata.yaml"),
          "on_reject: continue\ngrader_flags: sum\nrange: 0 100\n")
    home = {}
    for g in p.groups:
        here = os.path.join(secret, dirs[g])
        os.makedirs(here)
        for t in p.tests:
            if g not in t.groups:
                continue
            for ext, src in ((".in", p.input_path(t)), (".ans", p.answer_path(t))):
                path = os.path.join(here, t.name + ext)
                if t.number in home:
                    os.symlink(os.path.join("..", home[t.number], t.name + ext), path)
                else:
                    shutil.copyfile(src, path)
            home.setdefault(t.number, dirs[g])
        lines = [f"max_score: {p.points[g]}", "score_aggregation: pass-fail"]
        if included[g]:
            lines.append("require_pass: " + flow(f"secret/{dirs[h]}" for h in included[g]))
        lines.append(f'input_validator_args: ["--group", "{g}"]')
        write(os.path.join(here, "test_group.yaml"), "\n".join(lines) + "\n")
        write(os.path.join(here, "testdata.yaml"),
              f"on_reject: continue\ngrader_flags: min\naccept_score: {p.points[g]}\n"
              f"reject_score: 0\nrange: 0 {p.points[g]}\ninput_validator_flags: --group {g}\n")

    validator = ("#define VALID_EXIT 42\n#define INVALID_EXIT 43\n" +
                 single.expand(os.path.join(p.root, "validator.cpp"), [single.LIB]))
    write(os.path.join(folder, "input_validators", "validator.cpp"), validator)
    checker = single.expand(os.path.join(HERE, "checker_kattis.cpp"), [single.LIB])
    write(os.path.join(folder, "output_validator", "validator.cpp"), checker)
    write(os.path.join(folder, "output_validators", "validator.cpp"), checker)

    gen = os.path.join(folder, "generators")
    write(os.path.join(gen, "generator.cpp"),
          single.expand(os.path.join(p.root, "generator.cpp"), [single.LIB]))
    plan = ["Every test of data/ from its plan line: its groups, then a hand-written",
            "test or the generator invocation (g++ -std=c++17 -O2 generator.cpp -o",
            "generator; generator ARGS... > NN.in).", ""]
    plan += [f"{t.name}  {','.join(t.groups)}  {t.source}" for t in p.tests]
    write(os.path.join(gen, "README.txt"), "\n".join(plan) + "\n")

    yaml = []
    for prog in programs_of(p):
        where = f"{folder_of(p, prog)}/{prog}.cpp"
        write(os.path.join(folder, "submissions", where), wrapped(p, prog))
        cells = p.expectations[prog]
        yaml.append(f"{where}:")
        if prog == p.main:
            yaml.append("  model_solution: true")
        score = p.scores.get(prog)
        if score is not None:
            yaml.append(f"  score: {score.low}" if score.low == score.high
                        else f"  score: [{score.low}, {score.high}]")
        if "any" in cells:
            e = cells["any"]
            yaml.append(f"  permitted: {flow(kattis(e.permitted))}")
            if e.required:
                yaml.append(f"  required: {flow(kattis(e.required))}")
        for g in p.groups:
            e = cells[g]
            yaml.append(f"  secret/{dirs[g]}:")
            yaml.append(f"    permitted: {flow(kattis(e.permitted))}")
            if e.required:
                yaml.append(f"    required: {flow(kattis(e.required))}")
            yaml.append(f"    score: {group_score(p, prog, g, included)}")
    write(os.path.join(folder, "submissions", "submissions.yaml"), "\n".join(yaml) + "\n")
    return folder
