"""Judging one run as a contest system does: the program runs alone in a
sandbox whose only writable place is a fresh folder holding "<problem>.in",
under limits on CPU time, memory, processes, output and standard error, and
its output is checked against the answer. Shared by the runner and the other
package tools.

The sandbox is bubblewrap: private mounts (the system's /usr read-only, the
run folder, nothing else of the machine), no network, its own user
namespace, no capabilities and no user namespaces of its own. A judge
started by root starts bubblewrap as the unprivileged uid and gid 65534
with no supplementary groups, so nothing of the run is the machine's root.
The judge keeps standing sandboxes, one per run going on at once, each for
one run after another; in one, every run gets a PID, mount and IPC
namespace, a session, a /proc and a folder of its own. The first process
of the run's PID namespace is the run guard (runguard.cpp beside this
file): it starts the program under the limits,
measures every process of the run together (CPU time, memory, processes),
stops the run at a limit and reports one line; the judge only waits for it
and keeps the policy (limits, verdict, checker). Where the judge may create
control groups (v1, or the unified v2 hierarchy), the memory group also
enforces the memory limit (its peak is the figure only of a run its limit
ended), and the process group the process limit, created and joined from
outside the sandbox. Missing pieces are replaced by the strongest remaining
form and named by sandbox().

The parts: setup.py (what the machine offers, found once; the judge's
folder and the file system of a run), groups.py (control groups),
folders.py (removing the judge's folders), standing.py (standing
sandboxes), watch.py (starting a run and watching it to its end),
classify.py (the pure rule from a run's ending to its verdict, figures
and message) and check.py (the checker call). This file puts them
together: execute(), judge(), and judge_one() for the matrix."""
import os
import shutil

from model import package, timing
from model.digests import bytes_digest
from model.run import Limits, Run  # noqa: F401  (the judge's terms, named there)
from model.verdict import Verdict, message
from sandbox import groups as control_groups
from sandbox import folders, watch
from sandbox.check import CHECKER_VERDICTS, check  # noqa: F401
from sandbox.classify import Ending, classify, describe_signal, time_message  # noqa: F401
from sandbox.setup import (GUARD_SOURCE, MIB, PYTHON, SANDBOX_UID, command,  # noqa: F401
                           sandbox)
from sandbox import setup as machine


def execute(binary, problem, input_path, limits):
    """Runs binary on the test at input_path; returns a Run whose verdict is
    OK when the program ended normally with an output file, even an empty
    one, as the exported checkers take it (the output is not checked here)."""
    setup = machine.get()
    groups = {}
    work = None
    try:
        name = setup.group_name()
        for controller, (parent, version) in setup.parents.items():
            same = [g for g in groups.values() if os.path.dirname(g.path) == parent]
            groups[controller] = same[0] if same else control_groups.Group(parent, name, version)
        if "memory" in groups:
            groups["memory"].limit_memory(limits.memory_mb * MIB)
        if "pids" in groups:
            # The run guard is in the group too.
            groups["pids"].limit_processes(limits.processes + (1 if setup.bwrap else 0))
        if setup.bwrap:
            watched = watch.start_guarded(setup, binary, problem, input_path, limits, groups)
        else:
            work = setup.run_folder()
            os.mkdir(work)
            shutil.copyfile(input_path, os.path.join(work, problem + ".in"))
            if setup.root:
                os.chown(work, SANDBOX_UID, SANDBOX_UID)
            watched = watch.start_plain(binary, work, limits, groups)
        watched.wait()
        output = None if work is None else os.path.join(work, problem + ".out")
        return classify(ending(watched, groups, output, limits), limits)
    finally:
        if work:
            folders.remove_tree(work)
        if groups:
            machine.remover.put(list({id(g): g for g in groups.values()}.values()))


def ending(watched, groups, output_path, limits):
    """The Ending of a watched run that has ended: what its watch and its
    control groups say, and the output file of a run without the guard
    (at output_path), read when the program ended well."""
    memory = groups.get("memory")
    found = Ending(
        wall=watched.wall, stderr_tail=watched.stderr_tail.decode(errors="replace"),
        stopped=watched.stopped, guarded=watched.report_r is not None,
        out_of_memory=memory is not None and memory.oom_kills() > 0,
        # The guard's copy of the input is in the group, not the program's.
        group_peak_kb=max(0, memory.peak_kb() - watched.input_kb) if memory else 0,
        process_limit="pids" in groups and groups["pids"].process_limit_reached())
    if found.guarded:
        found.report, found.report_text = watched.report, watched.report_text
        found.guard_cpu = watched.guard_cpu
        if watched.report is not None and watched.report.output == "ok":
            found.output = bytes(watched.output)
    else:
        found.status = watched.status
        found.usage_cpu = watched.usage.ru_utime + watched.usage.ru_stime
        found.usage_kb, found.sampled_kb = watched.usage.ru_maxrss, watched.sampled_kb
        if os.WIFEXITED(watched.status) and os.WEXITSTATUS(watched.status) == 0 and \
                not watched.stopped:
            found.output_status, found.output = watch.read_output(output_path, limits)
    return found


def _checked(run, checker, input_path, answer_path, answer_passes):
    """run with the checker's verdict and message, for a run that ended
    well; with answer_passes, an output equal to the answer byte for byte
    passes without the checker."""
    if run.verdict != Verdict.OK:
        return run
    if answer_passes:
        with open(answer_path, "rb") as f:
            if run.output == f.read():
                run.message = message("the answer")
                return run
    ok, run.message = check(checker, input_path, run.output, answer_path)
    run.verdict = Verdict.OK if ok else Verdict.WA
    return run


def judge(binary, problem, input_path, answer_path, checker, limits):
    """execute(), then the checker for a run that ended well."""
    return _checked(execute(binary, problem, input_path, limits), checker, input_path,
                    answer_path, False)


EXCERPT = 400  # bytes of a failed run's output kept for the report


def excerpt(output):
    if output is None or len(output) <= EXCERPT:
        return output
    return output[:EXCERPT] + f"... ({len(output)} bytes)".encode()


def judge_one(p, prog, test, checker, extended):
    """One run of the matrix, judged and read by timing.classify: a program
    that may be TL runs to the extended limit, so the runner can tell a
    program that would pass there, and a run the wall clock stopped early
    is made again. The token comparison passes an output equal to the
    answer byte for byte, and most runs' outputs are, so it starts only for
    the others; a problem's own checker sees every output. Only the start
    of a failed run's output is kept, and the whole output's SHA-256, so
    that another run's output can be compared with it. The limits are
    those of the program's language. Returns (run, its CPU limit)."""
    own = p.limits_for(prog)
    limits = own.for_run(extended)
    for _ in range(1 + timing.WALL_RETRIES):
        run = execute(p.binary(prog), p.name, p.input_path(test), limits)
        try:
            run = _checked(run, checker, p.input_path(test), p.answer_path(test),
                           not p.checker_source)
        except RuntimeError as e:  # the checker's failure, never the program's verdict
            raise package.checker_failure(p, e, f"{p.where('tests.txt', test.line)} (test "
                                                f"{test.name}, {test.source}), the output of "
                                                f"{prog}")
        reading = timing.classify(run.verdict, run.cpu, run.wall, own.cpu, limits.cpu)
        if not reading.retry:
            break
    run.at_double = reading.extended
    if reading.verdict != run.verdict:
        run.verdict = reading.verdict
        run.message = time_message(run.cpu, run.wall)
    if run.output is not None:
        run.output_sha256 = bytes_digest(run.output)
    run.output = None if run.verdict == Verdict.OK else excerpt(run.output)
    return run, limits.cpu
