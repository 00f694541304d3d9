"""What the export targets share: their error, a program's expected verdicts
over all tests, and the programs with their one-file sources."""
import os

import cli
from sources import single
from model.verdict import Verdict

ROOT = cli.ROOT


class ExportError(Exception):
    pass


def expected(p, program):
    """(permitted, required) verdicts over all tests. A score expected below
    100 means some test fails, with one of the permitted failing verdicts."""
    cells = p.expectations[program].values()
    permitted = set().union(*(e.permitted for e in cells))
    required = set().union(*(e.required for e in cells)) - {Verdict.OK}
    score = p.scores.get(program)
    if not required and score is not None and score.high < 100:
        required = permitted - {Verdict.OK}
    return permitted, required


def program_source(p, program):
    """The one-file source of a program (a Python program is its own)."""
    prog = next(prog for prog in p.programs() if prog.name == program)
    if prog.language != "cpp":
        with open(prog.source) as f:
            return f.read()
    path = os.path.join(p.build, "single", p.name, program + ".cpp")
    if os.path.exists(path):
        with open(path) as f:
            return f.read()
    return single.expand(prog.source)


def programs_of(p):
    """The programs with expectations, as package.Program."""
    return [prog for prog in p.programs() if prog.name in p.expectations]
