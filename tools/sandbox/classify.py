"""A run's verdict, figures and message from what the judge knows once it
has ended: a pure function of an Ending and the limits, so that every
rule (which figure is the memory, what counts as the time limit, what a
signal means) is read off a table of endings in the tests."""
import os
import signal
from dataclasses import dataclass
from typing import Optional

from model.run import Run, describe_signal
from model.verdict import Verdict, message

MIB = 1 << 20


@dataclass
class Ending:
    """What the judge read off a run's watch and control groups once it
    ended. A run of the run guard has its report (None when the guard left
    none); a run without the guard has os.wait4's status and usage."""
    wall: float = 0.0                 # the judge's wall clock of the run
    stderr_tail: str = ""             # the end of its standard error
    stopped: Optional[str] = None     # why the judge stopped it: TL, ML, stderr
    guarded: bool = True              # run by the run guard
    report: Optional[object] = None   # the guard's report line (watch.Report)
    report_text: str = ""             # what the guard wrote when that is no report
    guard_cpu: float = 0.0            # the guard's own CPU seconds, from its end line
    status: int = 0                   # without the guard: os.wait4's status,
    usage_cpu: float = 0.0            # its CPU seconds,
    usage_kb: int = 0                 # its peak resident memory (ru_maxrss)
    sampled_kb: int = 0               # and the judge's samples of its memory
    out_of_memory: bool = False       # the memory group's limit killed a process
    group_peak_kb: int = 0            # the memory group's peak, without the input's copy
    process_limit: bool = False       # the process group's limit was reached
    output_status: str = "none"       # without the guard: what became of the output file
    #                                   (ok, none, symlink, irregular, links, error:ERRNO),
    #                                   which the guard's report says of its own
    output: bytes = b""               # the output file's bytes


def time_message(cpu, wall):
    """The message of a run over the time limit."""
    return message("time", cpu=cpu, wall=wall)


def classify(ending, limits):
    """The Run of an ending under limits; its output is the output file's
    bytes for a run that ended well. A run of the guard that left no report
    and that no limit explains is the sandbox's failure: RuntimeError."""
    run = Run(wall=ending.wall, stderr_tail=ending.stderr_tail)
    report = ending.report
    out_of_memory = ending.out_of_memory
    group_peak = ending.group_peak_kb
    process_limit = ending.process_limit

    # What ended the program: a signal number or an exit status.
    signalled = exit_status = None
    stopped_at = None  # TL or ML, when a limit stopped the run
    if ending.guarded:
        if report is None:
            if ending.stopped:
                # Stopped by the judge: the guard's own end line still
                # holds the CPU time of the processes it reaped.
                signalled = signal.SIGKILL
                run.cpu = ending.guard_cpu
            elif out_of_memory:
                # The memory group's limit ended the guard too: the program's
                # pipes outlive it for a moment, and a judge that
                # may not lower the guard's OOM score cannot keep the kernel
                # from choosing the guard next.
                signalled = signal.SIGKILL
                run.cpu = ending.guard_cpu
                run.rss_kb = group_peak
            else:
                raise RuntimeError(message(
                    "sandbox failed", said=(ending.report_text or run.stderr_tail.strip())[-500:]))
        else:
            run.cpu, run.wall = report.cpu, report.wall
            # The guard's sums, for every user. A memory group's count also
            # holds the guard, kernel memory and the page cache of the files
            # the run read or mapped whenever those pages had left the cache:
            # root's figure would follow the machine's cache. Where the
            # group's limit ended the run, the group's count at that limit.
            run.rss_kb = group_peak if out_of_memory else report.memory_kb
            how, number = report.status.split(":")
            if how == "signaled":
                signalled = int(number)
            else:
                exit_status = int(number)
            stopped_at = {"cpu": Verdict.TL, "wall": Verdict.TL,
                          "memory": Verdict.ML}.get(report.limit)
            process_limit = process_limit or report.tasks >= limits.processes
    else:
        run.cpu = ending.usage_cpu
        run.rss_kb = max(ending.sampled_kb, group_peak, ending.usage_kb)
        if os.WIFSIGNALED(ending.status):
            signalled = os.WTERMSIG(ending.status)
        else:
            exit_status = os.WEXITSTATUS(ending.status)
    if stopped_at is None and ending.stopped in (Verdict.TL, Verdict.ML):
        stopped_at = ending.stopped

    if report is not None and report.refused != "none":
        run.verdict = Verdict.RE
        run.message = message("refused", call=report.refused)
        return run
    # SIGXCPU comes at the soft limit, SIGKILL at the hard one.
    by_cpu = signalled == signal.SIGXCPU or (signalled == signal.SIGKILL and
                                             run.cpu >= limits.cpu)
    if stopped_at == Verdict.ML or out_of_memory or run.rss_kb > limits.memory_mb * 1024:
        run.verdict = Verdict.ML
        stopped = out_of_memory or stopped_at == Verdict.ML
        run.message = message("memory stopped" if stopped else "memory", mib=run.rss_kb / 1024,
                              limit=limits.memory_mb)
        return run
    if stopped_at == Verdict.TL or run.cpu > limits.cpu or by_cpu:
        run.verdict = Verdict.TL
        run.message = time_message(run.cpu, run.wall)
        return run
    run.verdict = Verdict.RE
    if ending.stopped == "stderr":
        run.message = message("stderr limit", limit=limits.stderr_mb)
        return run
    if signalled == signal.SIGXFSZ:
        run.message = message("output limit", limit=limits.output_mb)
        return run
    if signalled is not None or exit_status != 0:
        run.message = describe_signal(signalled) if signalled is not None \
            else message("exit status", status=exit_status)
        last = run.stderr_tail.strip().splitlines()
        if last:
            run.message = message("last words", ended=run.message, line=last[-1][-200:])
        if process_limit:
            run.message = message("process limit", ended=run.message, limit=limits.processes)
        return run
    status = report.output if report is not None else ending.output_status
    output, problem_text = taken_output(status, ending.output, limits)
    if problem_text:
        run.message = problem_text
        return run
    run.verdict = Verdict.OK
    run.output = output
    return run


# What became of the output file -> the message of a run whose output is
# not taken.
OUTPUT_REFUSED = {"none": "no output", "symlink": "output symlink",
                  "irregular": "output irregular", "links": "output links"}


def taken_output(status, output, limits):
    """(bytes, None), or (None, why the output is not taken), from what
    became of the output file and its bytes."""
    if status.startswith("error:"):
        return None, message("output unopened", error=os.strerror(int(status[6:])))
    if status != "ok":
        return None, message(OUTPUT_REFUSED[status])
    if len(output) > limits.output_mb * MIB:
        return None, message("output limit", limit=limits.output_mb)
    return output, None
