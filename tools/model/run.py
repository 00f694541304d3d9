"""The limits a program runs under and what one run came to: the terms
the judge, the runner, the cache and every report share."""
import dataclasses
import signal
from dataclasses import dataclass
from typing import Optional

from model import timing
from model.verdict import Verdict, message


@dataclass
class Limits:
    cpu: float = 1.0        # seconds of CPU time (user + system) of all processes
    memory_mb: int = 256    # MiB of peak memory of all processes
    output_mb: int = 64     # MiB of the output file (and of any file the run writes)
    stderr_mb: int = 4      # MiB written to standard error
    processes: int = 16     # processes and threads alive at once
    start_processes: bool = False  # may a program start processes (else threads only)
    files: int = 64         # descriptors each process may hold

    @property
    def wall(self):
        return timing.wall_limit(self.cpu)

    def for_run(self, extended):
        """These limits for a run: the CPU limit is SAFETY times this one
        for a program allowed to be TL."""
        return dataclasses.replace(self, cpu=timing.run_cpu_limit(self.cpu, extended))


@dataclass
class Run:
    verdict: str = Verdict.OK
    message: str = ""
    cpu: float = 0.0
    wall: float = 0.0
    rss_kb: int = 0
    output: Optional[bytes] = None
    stderr_tail: str = ""
    # For a run made to the extended limit, its verdict there.
    at_double: Optional[str] = None
    # SHA-256 (hex) of the whole output file of a run the matrix judged,
    # which keeps the output itself only in part or not at all; None for a
    # run that wrote none.
    output_sha256: Optional[str] = None

    @property
    def passed_at_double(self):
        """A TL at the limit that passed at the extended one: a verdict that
        depends on the machine (a quieter one may well judge it OK)."""
        return self.verdict == Verdict.TL and self.at_double == Verdict.OK


def describe_signal(number):
    """How a process that signal number ended ended, as messages say it."""
    try:
        name = signal.Signals(number).name
    except ValueError:
        name = "signal"
    return message("signal", name=name, number=number)
