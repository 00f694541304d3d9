"""A CMS task folder per problem, in the italy_yaml format that CMS's
cmsImportTask reads (cmscontrib/loaders/italy_yaml.py):

  <problem>/task.yaml                 name, title, files, limits, test count,
                                      public tests, statement language (en),
                                      best score per subtask, GroupMin scoring
  <problem>/input/input<k>.txt        the tests, k from 0 in plan order
  <problem>/output/output<k>.txt      their answers (the main solution's)
  <problem>/sol/<program>.cpp, .py    the one-file source of every program
  <problem>/check/checker             the comparator, statically linked,
                                      built from check/checker.cpp: the
                                      problem's checker (its own, or the
                                      token comparison) behind CMS's front end
  <problem>/statement/statement.pdf   the statement

CMS names test k "%03d" % k and matches a group's regex against those names
with re.match, so each regex is anchored and lists its tests' names. The
last group, the complete problem, lists every test. The loader takes the
scoring from task.yaml only when score_type, score_type_parameters and
n_input are all there, and a check/checker binary makes it judge with a
comparator (called as checker INPUT CORRECT_OUTPUT CONTESTANT_OUTPUT)
instead of a plain diff. The statement, rendered from the package's
statement.md, is statement/statement.pdf, where the loader looks for it; the
loader attaches it in primary_language, which it would otherwise take to be
Italian."""
import os
import shutil
import subprocess

import yaml

from exports.shared import ExportError
from model import score
from sources import single
from statements import statement

COMPILE = ["g++", "-std=c++17", "-O2", "-static"]
LANGUAGE = "en"


_built = {}  # checker source -> a binary built from it in this run


def codename(test):
    return "%03d" % (test.number - 1)


def task_yaml(p):
    """task.yaml, written by the YAML library: every string it must quote
    (a title with a colon, the public tests' list, which alone would read
    as a number) is quoted."""
    task = {
        "name": p.name,
        "title": p.title(),
        "infile": f"{p.name}.in",
        "outfile": f"{p.name}.out",
        "time_limit": float(p.limits.cpu),
        "memory_limit": int(p.limits.memory_mb),
        "n_input": len(p.tests),
        "public_testcases": ",".join(str(t.number - 1) for t in p.tests if t.example),
        # the statement's language (the loader's default is "it")
        "primary_language": LANGUAGE,
        # a contestant's score is the best of each subtask over their submissions
        "score_mode": "max_subtask",
        "score_type": "GroupMin",
        # one [points, test-name pattern] per group, in the groups' order
        "score_type_parameters": [
            [p.points[g], "^(?:" + "|".join(codename(t) for t in score.tests_of(p, g)) + ")$"]
            for g in p.groups],
        "token_mode": "disabled",
    }
    return yaml.safe_dump(task, sort_keys=False, default_flow_style=None, allow_unicode=True,
                          width=1 << 16)


def export(p, out):
    folder = os.path.join(out, p.name)
    shutil.rmtree(folder, ignore_errors=True)
    for sub in ("input", "output", "sol", "check"):
        os.makedirs(os.path.join(folder, sub))
    for t in p.tests:
        k = t.number - 1
        shutil.copyfile(p.input_path(t), os.path.join(folder, "input", f"input{k}.txt"))
        shutil.copyfile(p.answer_path(t), os.path.join(folder, "output", f"output{k}.txt"))

    programs = p.programs()
    if p.main not in [prog.name for prog in programs]:
        raise ExportError(f"{p.name}: no source of the main solution {p.main}")
    for prog in programs:
        with open(os.path.join(folder, "sol", prog.name + prog.extension), "w") as f:
            f.write(single.expand(prog.source) if prog.language == "cpp"
                    else open(prog.source).read())

    checker = os.path.join(folder, "check", "checker")
    text = single.checker(os.path.join(os.path.dirname(__file__), "checker_cms.cpp"),
                          p.checker_comparison(), [single.LIB])
    with open(checker + ".cpp", "w") as f:
        f.write(text)
    if text in _built and os.path.exists(_built[text]):
        shutil.copy2(_built[text], checker)
    else:
        done = subprocess.run(COMPILE + [checker + ".cpp", "-o", checker],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if done.returncode != 0:
            raise ExportError(f"{p.name}: the checker does not build:\n"
                              f"{done.stdout.decode(errors='replace')}")
        _built[text] = checker

    statement.write_cms(p, os.path.join(folder, "statement"))
    with open(os.path.join(folder, "task.yaml"), "w") as f:
        f.write(task_yaml(p))
    return folder
