"""Judging one run as a contest system does: the program runs in a fresh
directory holding only "<problem>.in", with a CPU and a wall-clock limit,
its peak resident memory measured, and its output checked against the
answer. Shared by the runner and the other package tools."""
import math
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from dataclasses import dataclass
from typing import Optional

VERDICTS = ["OK", "WA", "RE", "TL", "ML"]


@dataclass
class Limits:
    cpu: float = 1.0        # seconds of CPU time (user + system)
    memory_mb: int = 256    # MiB of peak resident memory

    @property
    def wall(self):
        return 2 * self.cpu + 1


@dataclass
class Run:
    verdict: str = "OK"
    message: str = ""
    cpu: float = 0.0
    wall: float = 0.0
    rss_kb: int = 0
    output: Optional[bytes] = None
    stderr_tail: str = ""


def describe_exit(status):
    if os.WIFSIGNALED(status):
        number = os.WTERMSIG(status)
        try:
            name = signal.Signals(number).name
        except ValueError:
            name = "signal"
        return f"killed by {name} ({number})"
    return f"exit status {os.WEXITSTATUS(status)}"


def execute(binary, problem, input_path, limits):
    """Runs binary on the test at input_path; returns a Run whose verdict is
    OK when the program ended normally with a non-empty output file (the
    output is not checked here)."""
    base = tempfile.mkdtemp(prefix="judge.")
    try:
        work = os.path.join(base, "run")
        os.mkdir(work)
        shutil.copyfile(input_path, os.path.join(work, problem + ".in"))
        err_path = os.path.join(base, "stderr")
        soft = math.ceil(limits.cpu)
        # The CPU limit is set by the shell that then becomes the program, so
        # it holds from the first instruction, without a preexec hook. At the
        # soft limit the program gets SIGXCPU; the hard one is a backstop.
        command = ["/bin/sh", "-c",
                   f'ulimit -S -t {soft}; ulimit -H -t {soft + 1}; ulimit -c 0; exec "$0"',
                   os.path.abspath(binary)]
        with open(err_path, "wb") as err:
            start = _now()
            process = subprocess.Popen(command, cwd=work, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=err)
            timed_out = threading.Event()

            def kill():
                timed_out.set()
                try:
                    os.kill(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass

            timer = threading.Timer(limits.wall, kill)
            timer.start()
            try:
                _, status, usage = os.wait4(process.pid, 0)
            finally:
                timer.cancel()
            process.returncode = status  # reaped here, not by Popen
            wall = _now() - start
        run = Run(cpu=usage.ru_utime + usage.ru_stime, wall=wall, rss_kb=usage.ru_maxrss)
        with open(err_path, "rb") as err:
            err.seek(max(0, os.path.getsize(err_path) - 2000))
            run.stderr_tail = err.read().decode(errors="replace")
        out_path = os.path.join(work, problem + ".out")
        if os.path.exists(out_path):
            with open(out_path, "rb") as out:
                run.output = out.read()

        # SIGXCPU comes at the soft limit, SIGKILL at the hard one.
        stopped_by_cpu = os.WIFSIGNALED(status) and (
            os.WTERMSIG(status) == signal.SIGXCPU or
            (os.WTERMSIG(status) == signal.SIGKILL and run.cpu >= limits.cpu))
        if timed_out.is_set() or run.cpu > limits.cpu or stopped_by_cpu:
            run.verdict = "TL"
            run.message = f"{run.cpu:.2f} s of CPU, {wall:.2f} s of wall time"
        elif run.rss_kb > limits.memory_mb * 1024:
            run.verdict = "ML"
            run.message = f"{run.rss_kb / 1024:.0f} MiB resident"
        elif not (os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0):
            run.verdict = "RE"
            run.message = describe_exit(status)
            last = run.stderr_tail.strip().splitlines()
            if last:
                run.message += ": " + last[-1][-200:]
        elif run.output is None:
            run.verdict = "RE"
            run.message = "no output file"
        elif not run.output:
            run.verdict = "RE"
            run.message = "empty output file"
        return run
    finally:
        shutil.rmtree(base, ignore_errors=True)


def check(checker, input_path, output, answer_path):
    """Runs the checker on output (bytes); returns (ok, message)."""
    with tempfile.NamedTemporaryFile(prefix="output.", delete=False) as f:
        f.write(output)
        out_path = f.name
    try:
        done = subprocess.run([checker, input_path, out_path, answer_path],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    finally:
        os.unlink(out_path)
    message = done.stdout.decode(errors="replace").strip()
    if done.returncode not in (0, 1):
        raise RuntimeError(f"checker failed ({done.returncode}): {message}")
    return done.returncode == 0, message


def judge(binary, problem, input_path, answer_path, checker, limits):
    """execute(), then the checker for a run that ended well."""
    run = execute(binary, problem, input_path, limits)
    if run.verdict == "OK":
        ok, message = check(checker, input_path, run.output, answer_path)
        run.verdict = "OK" if ok else "WA"
        run.message = message
    return run


def _now():
    return time.perf_counter()
