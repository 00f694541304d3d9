#!/usr/bin/python3
"""Kattis-format problem packages: build/export/kattis/<problem>/ for every
problem, written by `export.py --target kattis` (make export) in one of two
versions of the format.

legacy (the default: what Kattis, DOMjudge and problemtools read today):

  problem.yaml                       name (the statement's title), uuid,
                                     type: scoring, validation: custom,
                                     grading, time multiplier, memory limit
  .timelimit                         the time limit in seconds, for DOMjudge
  problem_statement/problem.en.tex   the statement; the samples follow it
  data/testdata.yaml                 the root: the score is the secret part's
  data/sample/NN.in, NN.ans          the tests shown in the statement, worth 0
  data/secret/testdata.yaml          the sum of the groups' points
  data/secret/KK-GROUP/NN.in, .ans   every test the group's points need; a test
                                     in several folders is a file in one of them
                                     (data/sample/ for a sample) and relative
                                     symbolic links in the others
  data/secret/KK-GROUP/testdata.yaml the group's points when all its tests pass
  input_validators/validator.cpp     exit 42 valid, 43 invalid; --group NAME
  output_validators/validator.cpp    validator INPUT ANSWER FEEDBACK_DIR < output:
                                     the problem's checker (its own, or the
                                     token comparison) behind Kattis's front end
  submissions/FOLDER/PROGRAM.cpp     every program (C++, or .py for Python 3)
                                     behind a standard-input entry point, in
                                     the folder its expected verdict and score
                                     imply, which its first lines state
  generators/                        the generator and the plan line of every test

2025-09 (--kattis-version 2025-09): problem.yaml with
problem_format_version, the limits and allow_file_writing;
statement/problem.en.md; per group test_group.yaml (max_score, pass-fail,
require_pass) holding the group's own tests, the complete group requiring
every other group; output_validator/; submissions/submissions.yaml with
every program's permitted verdicts and scores per group, and its required
verdicts on the groups the rules are sure to judge: a group whose
require_pass groups may fail may be skipped, and a verdict required there
could never be seen.

Both: every answer ends with a newline (the output validator compares
tokens, so an answer without one means the same)."""
import os
import shutil
import uuid

import yaml

from exports.shared import ExportError, expected, program_source, programs_of
from model import score, timing
from model.verdict import TARGET_NAMES, Verdict
from sources import single
from statements import statement

HERE = os.path.dirname(os.path.abspath(__file__))
VERSIONS = ("legacy", "2025-09")
# The uuid of a problem is derived from its name alone, so a re-export keeps it.
NAMESPACE = uuid.uuid5(uuid.NAMESPACE_URL, "problemset/kattis")
KATTIS = TARGET_NAMES["kattis"]
AC, WA, TLE, RTE = (KATTIS[v] for v in (Verdict.OK, Verdict.WA, Verdict.TL, Verdict.RE))
ORDER = [AC, WA, TLE, RTE]   # the last is the worst (the grader's worst_error)
# 2025-09: the submission folders and the verdicts their programs may get on
# any test, and those of which they must get one somewhere.
FOLDERS = [
    ("accepted", {AC}, set()),
    ("wrong_answer", {AC, WA}, {WA}),
    ("time_limit_exceeded", {AC, TLE}, {TLE}),
    ("run_time_error", {AC, RTE}, {RTE}),
    ("rejected", {AC, WA, TLE, RTE}, {WA, TLE, RTE}),
]
# legacy: the folder of a program that scores nothing, by the worst verdict
# it gets (a scoring program is partially_accepted, a full one accepted).
LEGACY_FOLDERS = {WA: "wrong_answer", TLE: "time_limit_exceeded", RTE: "run_time_error"}


def problem_uuid(name):
    return str(uuid.uuid5(NAMESPACE, name))


def kattis(verdicts):
    return sorted({KATTIS[v] for v in verdicts}, key=ORDER.index)


def folder_of(p, program):
    """2025-09: the first folder whose verdicts cover the expectations."""
    permitted, required = expected(p, program)
    permitted, required = set(kattis(permitted)), set(kattis(required))
    for folder, allowed, needs in FOLDERS:
        if permitted <= allowed and (not needs or required & needs):
            return folder
    raise ExportError(f"{p.name}: no submission folder fits {program}")


def legacy_folder_of(p, program):
    """legacy: the folder whose final verdict and score the program gets.
    The secret part is accepted when any group is (its score the sum of the
    groups'), else it takes the worst verdict of its tests; so a program
    that may score is partially_accepted, one that scores 100 accepted, and
    one that scores nothing is filed by the worst verdict it must get,
    which must also be the worst it may get."""
    expect = p.scores[program]
    if expect.low == 100:
        return "accepted"
    if expect.high > 0:
        return "partially_accepted"
    permitted, required = expected(p, program)
    worst_permitted = kattis(permitted)[-1]
    worst_required = kattis(required)[-1] if required else AC
    if worst_permitted != worst_required:
        raise ExportError(f"{p.name}: {program} scores 0 and may end {worst_permitted} but "
                          f"must only end {worst_required}: no legacy submission folder "
                          f"holds both")
    return LEGACY_FOLDERS[worst_required]


def group_dirs(p):
    width = max(2, len(str(len(p.groups))))
    return {g: f"{k:0{width}d}-{g}" for k, g in enumerate(p.groups, 1)}


def contained_groups(p):
    """contained[g]: the groups g's points need as well (score.required_groups),
    which 2025-09's require_pass names."""
    return {g: score.required_groups(p, g) for g in p.groups}


def always_judged(p, program, group):
    """2025-09 judges a group only when every group of its require_pass is
    accepted: whether that is certain for the program, each of those groups
    permitted nothing but OK. A required verdict on a group that may be
    skipped could go unseen, so submissions.yaml leaves it out."""
    cells = p.expectations[program]
    return all(cells[h].permitted <= {Verdict.OK} for h in contained_groups(p)[group])


def group_score(p, program, group):
    """The points of a group the expectations imply: all when every test
    its points need may only pass, none when one of them must fail, else
    anything between (as text: "P", "0", "[0, P]"). The complete group
    contains every other group."""
    cells = p.expectations[program]
    # a group's tests include those of the groups it contains: a test that
    # must fail there fails here too
    needed = [cells[g] for g in [group] + contained_groups(p)[group]]
    if group == score.complete(p) and "any" in cells:
        needed.append(cells["any"])
    if any(e.required - {Verdict.OK} for e in needed):
        return "0"
    if all(e.permitted == {Verdict.OK} for e in needed):
        return str(p.points[group])
    return f"[0, {p.points[group]}]"


def expectation_lines(p, program):
    """The first lines of a legacy submission: what verdicts.txt expects,
    which the format has no field for."""
    expect = p.scores[program]
    lines = [f"// expected score: {expect} of 100"]
    for g in p.groups:
        shown = group_score(p, program, g).strip("[]").replace(", ", " to ")
        verdicts = " or ".join(kattis(p.expectations[program][g].permitted))
        lines.append(f"//   group {g}: {shown} of {p.points[g]} points ({verdicts})")
    return "\n".join(lines) + "\n"


def wrapped(p, program, header=""):
    """The program's unchanged text behind the standard-input entry point."""
    if program.language == "python3":
        with open(os.path.join(HERE, "stdio_wrapper.py")) as f:
            entry = f.read()
        return (f"# {program.name}, wrapped for a judge that gives standard input and\n"
                f"# standard output only: the program's text after the entry point is\n"
                f"# unchanged; the entry point runs it in a private folder holding\n"
                f"# {p.name}.in and copies {p.name}.out to standard output.\n"
                f"{header.replace('//', '#')}"
                f'WRAPPED_PROBLEM = "{p.name}"\n{entry}\n'
                f"{program_source(p, program.name)}")
    program = program.name
    with open(os.path.join(HERE, "stdio_wrapper.h")) as f:
        entry = f.read()
    return (f"// {program}, wrapped for a judge that gives standard input and standard\n"
            f"// output only: the program's text below is unchanged, its main renamed;\n"
            f"// the entry point at the end runs it in a private folder holding\n"
            f"// {p.name}.in and copies {p.name}.out to standard output.\n"
            f"{header}"
            f'#define WRAPPED_PROBLEM "{p.name}"\n'
            f"#define main wrapped_main\n"
            f"{program_source(p, program)}"
            f"#undef main\n\n{entry}")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def copy_answer(src, dest):
    """The answer, ending with a newline."""
    with open(src, "rb") as f:
        data = f.read()
    if data and not data.endswith(b"\n"):
        data += b"\n"
    with open(dest, "wb") as f:
        f.write(data)


def place(p, t, path, home, ext):
    """Writes test t's file (ext .in or .ans) at path: the file itself the
    first time, a relative link to that file afterwards."""
    if (t.number, ext) in home:
        os.symlink(os.path.relpath(home[(t.number, ext)], os.path.dirname(path)), path)
        return
    if ext == ".in":
        shutil.copyfile(p.input_path(t), path)
    else:
        copy_answer(p.answer_path(t), path)
    home[(t.number, ext)] = path


def yaml_text(data, comment=""):
    """data as YAML, written by the YAML library (which quotes what needs
    it, a title with a colon or a quote), after comment lines."""
    return comment + yaml.safe_dump(data, sort_keys=False, default_flow_style=None,
                                    allow_unicode=True, width=1 << 16)


def number(x):
    """A limit as YAML shows it: 2 rather than 2.0."""
    return int(x) if float(x).is_integer() else float(x)


def write_common(p, folder):
    """The samples, the validators' sources and the generators, the same in
    both versions; returns where each test's files are."""
    home = {}
    sample = os.path.join(folder, "data", "sample")
    os.makedirs(sample)
    for t in p.tests:
        if t.example:
            for ext in (".in", ".ans"):
                place(p, t, os.path.join(sample, t.name + ext), home, ext)
    validator = ("#define VALID_EXIT 42\n#define INVALID_EXIT 43\n" +
                 single.expand(os.path.join(p.root, "validator.cpp"), [single.LIB]))
    write(os.path.join(folder, "input_validators", "validator.cpp"), validator)

    gen = os.path.join(folder, "generators")
    write(os.path.join(gen, "generator.cpp"),
          single.expand(os.path.join(p.root, "generator.cpp"), [single.LIB]))
    plan = ["Every test of data/ from its plan line: its groups, then a hand-written",
            "test or the generator invocation (g++ -std=c++17 -O2 generator.cpp -o",
            "generator; generator ARGS... > NN.in).", ""]
    plan += [f"{t.name}  {','.join(t.groups)}  {t.source}" for t in p.tests]
    write(os.path.join(gen, "README.txt"), "\n".join(plan) + "\n")
    return home


def checker_source(p):
    """The output validator: the problem's checker (its own, or the token
    comparison) behind Kattis's front end, as one file."""
    return single.checker(os.path.join(HERE, "checker_kattis.cpp"), p.checker_comparison(),
                          [single.LIB])


def export_legacy(p, folder):
    statement.write_kattis_legacy(p, folder)
    write(os.path.join(folder, "problem.yaml"), yaml_text({
        "name": statement.title(p), "type": "scoring", "uuid": problem_uuid(p.name),
        "validation": "custom", "grading": {"show_test_data_groups": True},
        "limits": {"time_multiplier": number(timing.SAFETY), "memory": p.limits.memory_mb}}))
    # legacy derives the time limit from the slowest accepted run, times
    # time_multiplier (default 5): the runner's rule recommends the same with
    # its SAFETY factor. The limit itself is for DOMjudge, which reads it here.
    write(os.path.join(folder, ".timelimit"), f"{p.limits.cpu:g}\n")
    home = write_common(p, folder)
    data = os.path.join(folder, "data")
    # A child inherits every key it does not set, so each sets its grader_flags
    # (ignore_sample is allowed at the root only).
    write(os.path.join(data, "testdata.yaml"), yaml_text({
        "on_reject": "continue", "grading": "default", "grader_flags": "ignore_sample",
        "range": "0 100"}))
    write(os.path.join(data, "sample", "testdata.yaml"), yaml_text({
        "on_reject": "continue", "grader_flags": "worst_error sum", "accept_score": 0,
        "reject_score": 0, "range": "0 0"}))
    secret = os.path.join(data, "secret")
    write(os.path.join(secret, "testdata.yaml"), yaml_text({
        "on_reject": "continue", "grader_flags": "worst_error accept_if_any_accepted sum",
        "range": "0 100"}))
    dirs = group_dirs(p)
    for g in p.groups:
        here = os.path.join(secret, dirs[g])
        os.makedirs(here)
        for t in score.tests_of(p, g):
            for ext in (".in", ".ans"):
                place(p, t, os.path.join(here, t.name + ext), home, ext)
        write(os.path.join(here, "testdata.yaml"), yaml_text({
            "on_reject": "continue", "grader_flags": "worst_error min",
            "accept_score": p.points[g], "reject_score": 0, "range": f"0 {p.points[g]}",
            "input_validator_flags": f"--group {g}"}))
    write(os.path.join(folder, "output_validators", "validator.cpp"), checker_source(p))
    for program in programs_of(p):
        prog = program.name
        write(os.path.join(folder, "submissions", legacy_folder_of(p, prog),
                           prog + program.extension),
              wrapped(p, program, expectation_lines(p, prog)))


def score_value(text):
    """A group_score text as YAML data: P, 0 or [0, P]."""
    return [int(x) for x in text.strip("[]").split(", ")] if text.startswith("[") else int(text)


def export_2025(p, folder):
    statement.write_kattis(p, folder)
    write(os.path.join(folder, "problem.yaml"), yaml_text({
        "problem_format_version": "2025-09", "type": "scoring", "name": statement.title(p),
        "uuid": problem_uuid(p.name),
        # the programs write their files in a private temporary folder
        "allow_file_writing": True,
        "limits": {"time_limit": float(p.limits.cpu), "memory": p.limits.memory_mb}}))
    home = write_common(p, folder)
    dirs, contained = group_dirs(p), contained_groups(p)
    secret = os.path.join(folder, "data", "secret")
    write(os.path.join(secret, "test_group.yaml"),
          yaml_text({"max_score": 100, "score_aggregation": "sum"}))
    for g in p.groups:
        here = os.path.join(secret, dirs[g])
        os.makedirs(here)
        for t in p.tests:
            if g in t.groups:
                for ext in (".in", ".ans"):
                    place(p, t, os.path.join(here, t.name + ext), home, ext)
        conf = {"max_score": p.points[g], "score_aggregation": "pass-fail"}
        if contained[g]:
            conf["require_pass"] = [f"secret/{dirs[h]}" for h in contained[g]]
        conf["input_validator_args"] = ["--group", g]
        write(os.path.join(here, "test_group.yaml"), yaml_text(conf))
    write(os.path.join(folder, "output_validator", "validator.cpp"), checker_source(p))

    entries = {}
    for program in programs_of(p):
        prog = program.name
        where = f"{folder_of(p, prog)}/{prog}{program.extension}"
        write(os.path.join(folder, "submissions", where), wrapped(p, program))
        cells = p.expectations[prog]
        entry = entries[where] = {}
        if prog == p.main:
            entry["model_solution"] = True
        expect = p.scores[prog]
        entry["score"] = expect.low if expect.low == expect.high else [expect.low, expect.high]
        if "any" in cells:
            e = cells["any"]
            entry["permitted"] = kattis(e.permitted)
            if e.required:
                entry["required"] = kattis(e.required)
        for g in p.groups:
            e = cells[g]
            cell = entry[f"secret/{dirs[g]}"] = {"permitted": kattis(e.permitted)}
            if e.required and always_judged(p, prog, g):
                cell["required"] = kattis(e.required)
            cell["score"] = score_value(group_score(p, prog, g))
    write(os.path.join(folder, "submissions", "submissions.yaml"), yaml_text(entries))


def export(p, out, version="legacy"):
    if version not in VERSIONS:
        raise ExportError(f"unknown Kattis format version {version} "
                          f"(the versions are {', '.join(VERSIONS)})")
    folder = os.path.join(out, p.name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    (export_legacy if version == "legacy" else export_2025)(p, folder)
    return folder
