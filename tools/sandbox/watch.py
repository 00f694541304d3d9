"""Starting a run and watching it until it ends: in a standing sandbox,
where the run guard enforces the limits and reports one line, or, without
bubblewrap, as the judge's child, stopped by the judge itself."""
import errno
import math
import os
import select
import signal
import socket
import stat
import struct
import subprocess
import time
from dataclasses import dataclass

from sandbox import standing as standing_sandboxes
from sandbox.setup import MIB, SANDBOX_UID, command, environment
from model.verdict import Verdict

POLL = 0.05          # seconds between the judge's looks at a run without the guard
STDERR_KEPT = 2000   # bytes of standard error kept for the message
SETUP_GRACE = 5      # seconds of wall time the sandbox may take to start


@dataclass
class Report:
    """The run guard's line: CPU seconds, wall seconds, peak memory, the
    most processes and threads seen at once, how the program ended, the
    limit the guard stopped the run at (none, cpu, wall, memory) and what
    became of the output file (ok: copied to the judge), and the call the
    policy refused, which ended the run (none: no such call)."""
    cpu: float
    wall: float
    memory_kb: int
    tasks: int
    status: str
    limit: str
    output: str
    refused: str = "none"

    FIELDS = ["cpu", "wall", "memory_kb", "tasks", "status", "limit", "output", "refused"]

    @staticmethod
    def parse(line):
        # The refused call, the last field, is the rest of the line.
        head, refused = line.split(" refused=", 1) if " refused=" in line else (line, "")
        fields = dict(field.split("=", 1) for field in head.split())
        fields["refused"] = refused
        if list(fields) != Report.FIELDS or not (
                refused == "none" or refused.split("(")[0].isidentifier() and "(" in refused):
            raise ValueError(line)
        return Report(float(fields["cpu"]), float(fields["wall"]), int(fields["memory_kb"]),
                      int(fields["tasks"]), fields["status"], fields["limit"], fields["output"],
                      refused)


def start_guarded(setup, binary, problem, input_path, limits, groups):
    """Starts a run in a standing sandbox: the guard, as the first process
    of the run's own PID namespace, waits until the judge has put it into
    the run's control groups (where there are any). The run's folder is a
    file system in memory that the guard mounts, as large as the output
    limit allows, with a copy of the input. With a memory group, the group
    enforces the memory limit and the guard only stops a run at twice it
    (its sums, one process after another, may count a page twice as
    processes come and go). No path of the judge but its own folder need be
    reachable by the sandbox's user, and whatever the run writes, however
    many files, counts in its memory and never reaches the disk."""
    input_fd = os.open(input_path, os.O_RDONLY)
    size_in = os.fstat(input_fd).st_size
    size = limits.output_mb * MIB + MIB + size_in
    (report_r, report_w), (output_r, output_w), (err_r, err_w) = [os.pipe() for _ in range(3)]
    start, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    start.setsockopt(socket.SOL_SOCKET, socket.SO_PASSCRED, 1)
    mine = [report_r, output_r, err_r]
    standing = None
    try:
        while True:
            standing = standing_sandboxes.take(setup, binary)
            fresh = standing.placed is None  # started for this run
            name = standing.place(setup, binary)
            # The run's descriptors are 3 (report), 4 (output), 5 (input).
            arguments = [
                "--report-fd", "3", "--input-fd", "5", "--output-fd", "4",
                "--folder-size", str(size), "--cpu", repr(limits.cpu), "--wall", repr(limits.wall),
                "--memory-kb", str(limits.memory_mb * 1024 * (2 if "memory" in groups else 1)),
                "--processes", str(limits.processes), "--files", str(limits.files),
                *(["--start-processes"] if limits.start_processes else []),
                "--file-size", str(limits.output_mb * MIB), "--folder", "/box",
                "--input", problem + ".in", "--output", problem + ".out", "--", *command(name)]
            try:
                standing.request(arguments, [report_w, output_w, input_fd, theirs.fileno(), err_w])
                break
            except (BrokenPipeError, ConnectionResetError):
                # Its server is gone (ended from outside, by the OOM killer or a
                # signal, which may have ended every free one): the next, or a
                # new one; a new one that fails too is the sandbox's failure.
                standing.broken = True
                standing_sandboxes.give_back(setup, standing)
                standing = None
                if fresh:
                    raise RuntimeError("the sandbox failed: its server ended")
    except BaseException:
        for fd in mine:
            os.close(fd)
        start.close()
        if standing is not None:
            standing_sandboxes.give_back(setup, standing)
        raise
    finally:
        for fd in (report_w, output_w, err_w, input_fd):
            os.close(fd)
        theirs.close()
    watch = _Served(setup, standing, start, err_r, report_r, output_r, limits, groups)
    watch.input_kb = -(-size_in // 4096) * 4
    try:
        pid = watch.guard_started()
        if pid is not None and groups:
            for group in {id(g): g for g in groups.values()}.values():
                group.join(pid)
        watch.start()
        if pid is not None:
            try:
                start.send(b"1")
            except OSError:
                pass  # the guard is gone; its report says why
    except BaseException:
        watch.kill()
        watch.wait()
        raise
    return watch


def start_plain(binary, work, limits, groups):
    """Without bubblewrap: the program in its own session, joining the
    groups and taking the limits in a shell that then becomes it."""
    soft = math.ceil(limits.cpu)
    joins = "".join(f'echo $$ > {g.path}/cgroup.procs; '
                    for g in {id(g): g for g in groups.values()}.values())
    blocks = (limits.output_mb * MIB + 1 + 511) // 512
    # Started by root, the program still runs as the unprivileged user.
    drop = f"setpriv --reuid={SANDBOX_UID} --regid={SANDBOX_UID} --clear-groups -- " \
        if os.geteuid() == 0 else ""
    shell = ["/bin/sh", "-c",
             f'{joins}ulimit -S -t {soft}; ulimit -H -t {soft + 1}; ulimit -c 0; '
             f'ulimit -f {blocks}; exec {drop}"$0" "$@"'] + command(os.path.abspath(binary))
    err_r, err_w = os.pipe()
    try:
        process = subprocess.Popen(shell, cwd=work, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=err_w,
                                   start_new_session=True, env=environment())
    finally:
        os.close(err_w)
    watch = _Plain(process, err_r, limits, groups)
    watch.start()
    return watch


def _killpg(pgid):
    try:
        os.killpg(pgid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


class _Watch:
    """What a run's watcher keeps: its standard error, drained and stopped
    over the standard error limit, its output, how it ended and why the
    judge stopped it. _Served watches a run of the run guard, which
    enforces the other limits; _Plain a run without it, stopped by the
    judge at the wall and CPU limits and, without a memory group, over the
    memory limit."""

    def __init__(self, err_r, report_r, output_r, limits, groups):
        self.err_r, self.report_r, self.output_r = err_r, report_r, output_r
        self.output = bytearray()
        self.limits, self.groups = limits, groups
        self.stderr_size = 0
        self.stderr_tail = b""
        self.stopped = None      # why the judge stopped the run: TL, ML, stderr
        self.sampled_kb = 0
        self.started = None
        self.wall = 0.0
        self.report = None       # the guard's Report
        self.report_text = ""
        self.input_kb = 0        # the input's copy in the run's folder

    def start(self):
        self.started = time.perf_counter()

    def stop(self, why):
        if not self.stopped:
            self.stopped = why
        self.kill()

    def _take_the_rest(self):
        """What is left in the pipes once the run has ended; closes them."""
        self._drain()
        os.close(self.err_r)
        if self.output_r is not None:
            os.set_blocking(self.output_r, False)
            try:
                while self._read_output():
                    pass
            except BlockingIOError:
                pass
            os.close(self.output_r)

    def _read_stderr(self):
        chunk = os.read(self.err_r, 65536)
        if chunk:
            self.stderr_size += len(chunk)
            self.stderr_tail = (self.stderr_tail + chunk)[-STDERR_KEPT:]
            if self.stderr_size > self.limits.stderr_mb * MIB:
                self.stop("stderr")
        return bool(chunk)

    def _read_output(self):
        """Takes the output the guard copies; False at its end."""
        chunk = os.read(self.output_r, 1 << 20)
        self.output += chunk
        return bool(chunk)

    def _drain(self):
        os.set_blocking(self.err_r, False)
        try:
            while self.stderr_size <= self.limits.stderr_mb * MIB and self._read_stderr():
                pass
        except BlockingIOError:
            pass

class _Plain(_Watch):
    """Waits for a run started without the run guard, the judge's child."""

    def __init__(self, process, err_r, limits, groups):
        super().__init__(err_r, None, None, limits, groups)
        self.process = process
        self.status = self.usage = None  # os.wait4's, once reaped

    def kill(self):
        if self.status is None:  # not reaped yet, so the pid is still the run's
            _killpg(self.process.pid)

    def wait(self):
        try:
            pidfd = os.pidfd_open(self.process.pid)
        except OSError:
            pidfd = None
        try:
            self._loop(pidfd)
        except BaseException:
            self.kill()
            raise
        finally:
            if pidfd is not None:
                os.close(pidfd)
            _, self.status, self.usage = os.wait4(self.process.pid, 0)
            self.process.returncode = self.status  # reaped here, not by Popen
            self.wall = time.perf_counter() - (self.started or time.perf_counter())
            _killpg(self.process.pid)
            self._take_the_rest()

    def _loop(self, pidfd):
        deadline = time.perf_counter() + self.limits.wall + SETUP_GRACE
        err_open = True
        looked = time.perf_counter()
        while True:
            now = time.perf_counter()
            if self.started is not None:
                deadline = min(deadline, self.started + self.limits.wall)
            if now >= deadline:
                self.stop(Verdict.TL)
                return
            watched = ([pidfd] if pidfd is not None else []) + ([self.err_r] if err_open else [])
            ready, _, _ = select.select(watched, [], [], min(POLL, deadline - now))
            if self.err_r in ready:
                if not self._read_stderr():
                    err_open = False
            if pidfd is not None and pidfd in ready:
                return
            if pidfd is None and self.process.poll() is not None:
                return
            if time.perf_counter() - looked >= POLL:
                looked = time.perf_counter()
                self._look()

    def _look(self):
        """Memory of a run without the guard, and its CPU time so far."""
        usage = _tree_cpu(self.process.pid)
        if usage > self.limits.cpu:
            self.stop(Verdict.TL)
        if "memory" in self.groups:
            if self.groups["memory"].oom_kills():
                self.stop(Verdict.ML)
        else:
            kb = _tree_rss_kb(self.process.pid)
            self.sampled_kb = max(self.sampled_kb, kb)
            if kb > self.limits.memory_mb * 1024:
                self.stop(Verdict.ML)


class _Served(_Watch):
    """Waits for a run in a standing sandbox: the guard is not the judge's
    child, so the judge knows it by the credentials of its first byte and
    waits for the end of the report, which the guard's parent in the
    sandbox closes after appending how the guard ended."""

    def __init__(self, setup, standing, start, err_r, report_r, output_r, limits, groups):
        super().__init__(err_r, report_r, output_r, limits, groups)
        self.setup, self.standing, self.start_socket = setup, standing, start
        self.pidfd = None
        self.ended = False
        self.guard_cpu = 0.0     # the guard's own and its reaped processes', from its end line

    def guard_started(self):
        """The guard's process number, once it is waiting for the judge; None
        when it ended first (its report says why)."""
        ready, _, _ = select.select([self.start_socket], [], [], SETUP_GRACE * 6)
        if not ready:
            self.standing.broken = True
            raise RuntimeError("the sandbox failed: the run guard did not start")
        data, ancillary, _, _ = self.start_socket.recvmsg(
            1, socket.CMSG_SPACE(struct.calcsize("iII")))
        pid = None
        for level, kind, value in ancillary:
            if level == socket.SOL_SOCKET and kind == socket.SCM_CREDENTIALS:
                pid = struct.unpack("iII", value[:struct.calcsize("iII")])[0]
        if not data or not pid:
            return None
        self.pidfd = os.pidfd_open(pid)
        return pid

    def kill(self):
        if self.ended:
            return
        if self.pidfd is not None:
            try:
                signal.pidfd_send_signal(self.pidfd, signal.SIGKILL)  # the run dies with it
            except ProcessLookupError:
                pass
        else:  # not started: the whole sandbox goes
            self.standing.broken = True
            self.standing.close()

    def wait(self):
        try:
            self._wait_report()
        except BaseException:
            self.standing.broken = True
            self.kill()
            raise
        finally:
            self.ended = True
            self.wall = time.perf_counter() - (self.started or time.perf_counter())
            self._take_the_rest()
            os.close(self.report_r)
            self.start_socket.close()
            if self.pidfd is not None:
                os.close(self.pidfd)
            lines = self.report_text.splitlines()
            if lines and lines[-1].startswith("guard="):
                ended = dict(field.split("=", 1) for field in lines.pop().split())
                self.guard_cpu = float(ended["cpu"])
            else:
                self.standing.broken = True  # the guard's parent did not finish
            standing_sandboxes.give_back(self.setup, self.standing)
        self.report_text = lines[-1] if lines else ""
        try:
            self.report = Report.parse(self.report_text)
        except ValueError:
            self.report = None

    def _wait_report(self):
        deadline = (self.started or time.perf_counter()) + self.limits.wall + SETUP_GRACE
        report = bytearray()
        err_open = output_open = True
        while True:
            now = time.perf_counter()
            if now >= deadline:
                if self.stopped:
                    raise RuntimeError("the sandbox failed: a stopped run did not end")
                self.stop(Verdict.TL)
                deadline = now + SETUP_GRACE
            watched = [self.report_r] + ([self.err_r] if err_open else []) + \
                ([self.output_r] if output_open else [])
            ready, _, _ = select.select(watched, [], [], deadline - now)
            if self.err_r in ready and not self._read_stderr():
                err_open = False
            if output_open and self.output_r in ready:
                output_open = self._read_output()
            if self.report_r in ready:
                chunk = os.read(self.report_r, 65536)
                if not chunk:
                    break
                report += chunk
        self.report_text = report.decode(errors="replace").strip()


def _tree_pids(root):
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        if pid in found:
            continue
        found.append(pid)
        try:
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/children") as f:
                    todo += [int(c) for c in f.read().split()]
        except (OSError, ValueError):
            pass
    return found


def _tree_sum(root, measure, start=0):
    """measure(pid) summed over the live processes at and below root; a
    process that ends while it is read counts nothing."""
    total = start
    for pid in _tree_pids(root):
        try:
            total += measure(pid)
        except (OSError, ValueError, IndexError):
            pass
    return total


def _cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return sum(int(v) for v in fields[11:15]) / os.sysconf("SC_CLK_TCK")


def _rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        return sum(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))


def _tree_cpu(root):
    """CPU seconds of the live processes below and at root."""
    return _tree_sum(root, _cpu_seconds, 0.0)


def _tree_rss_kb(root):
    """The resident memory of the processes at and below root."""
    return _tree_sum(root, _rss_kb)


def read_output(path, limits):
    """(status, bytes) of the output file of a run without the guard, as the
    guard says it of its own (ok, none, symlink, irregular, links,
    error:ERRNO): only a regular file with no other link is taken, at most
    the output limit plus one byte."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_NOCTTY)
    except FileNotFoundError:
        return "none", b""
    except OSError as e:
        return ("symlink" if e.errno == errno.ELOOP else f"error:{e.errno}"), b""
    try:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            return "irregular", b""
        if info.st_nlink != 1:
            return "links", b""
        cap = limits.output_mb * MIB + 1
        chunks, size = [], 0
        while size < cap:
            chunk = os.read(fd, min(cap - size, 1 << 20))
            if not chunk:
                break
            chunks.append(chunk)
            size += len(chunk)
    finally:
        os.close(fd)
    return "ok", b"".join(chunks)
