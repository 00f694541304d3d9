"""What the export targets share: their error, a program's expected verdicts
over all tests, and the programs with their one-file sources."""
import os

from sources import single

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


class ExportError(Exception):
    pass


def expected(p, program):
    """(permitted, required) verdicts over all tests. A score expected below
    100 means some test fails, with one of the permitted failing verdicts."""
    cells = p.expectations[program].values()
    permitted = set().union(*(e.permitted for e in cells))
    required = set().union(*(e.required for e in cells)) - {"OK"}
    score = p.scores.get(program)
    if not required and score is not None and score.high < 100:
        required = permitted - {"OK"}
    return permitted, required


def program_source(p, program):
    path = os.path.join(p.build, "single", p.name, program + ".cpp")
    if os.path.exists(path):
        with open(path) as f:
            return f.read()
    return single.expand(os.path.join(ROOT, p.name, program + ".cpp"))


def programs_of(p):
    return [prog for problem, prog, _ in single.deliverables()
            if problem == p.name and prog in p.expectations]
