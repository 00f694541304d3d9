"""How a run is read against its time limits, in one place: the wall-clock
limit of a run, the extended limit of a program allowed to be TL, the
verdict such a program gets at the problem's own limit, when a run is made
again because the wall clock rather than its CPU time stopped it, whether a
cached result near the limit may stand for a new run, and the limit the
matrix recommends. Pure functions of numbers; the judge, the runner and the
run cache all ask here."""
import math
from dataclasses import dataclass
from typing import Optional

from model.verdict import Verdict

# A program that may be TL runs to SAFETY times the limit, so the matrix can
# tell one that would pass there; the recommended limit is the slowest run
# expected OK times SAFETY.
SAFETY = 2.0
# CPU time grows on a busy machine: a result within a factor MARGIN of the
# limit is measurement, not fact (not trusted from the cache, warned about).
MARGIN = 1.5
# Runs made again, at most, when the wall clock stopped them early.
WALL_RETRIES = 2


def wall_limit(cpu_limit):
    """The wall time a run may take under a CPU limit."""
    return 2 * cpu_limit + 1


def run_cpu_limit(problem_cpu, extended):
    """The CPU limit a run is made under: the problem's, or SAFETY times it
    for a program allowed to be TL."""
    return problem_cpu * (SAFETY if extended else 1)


@dataclass(frozen=True)
class Reading:
    verdict: str               # the verdict at the problem's own limit
    extended: Optional[str]    # the verdict at the extended limit, for a run made there
    stopped_by_wall: bool      # a TL the wall clock gave before the CPU time ran out
    retry: bool                # make the run again: the machine was busy, not the program
    trusted: bool              # a stored copy of this result may stand for a new run


def classify(verdict, cpu, wall, problem_cpu, run_cpu):
    """Reads a run judged `verdict` after cpu and wall seconds, made under
    the CPU limit run_cpu, against the problem's limit problem_cpu."""
    stopped = verdict == Verdict.TL and cpu < run_cpu and wall >= wall_limit(run_cpu)
    # Past the problem's own limit the verdict is TL whatever the clock.
    retry = stopped and cpu < problem_cpu
    extended = verdict if run_cpu > problem_cpu else None
    at_limit = Verdict.TL if extended is not None and cpu > problem_cpu else verdict
    near = problem_cpu / MARGIN <= cpu <= problem_cpu * MARGIN
    return Reading(verdict=at_limit, extended=extended, stopped_by_wall=stopped, retry=retry,
                   trusted=not retry and not near)


def near_limit(cpu, limit):
    """A passing run that would be TL at limit / MARGIN."""
    return cpu * MARGIN > limit


def recommended_limit(slowest_cpu):
    """The limit for a slowest passing run, rounded up to a tenth of a
    second as a limit is written."""
    return math.ceil(round(slowest_cpu * SAFETY * 10, 6)) / 10
