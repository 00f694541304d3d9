"""Judging processes for the matrix's pool: each pool thread hands its runs
to a Python process of its own, started on the thread's first run. Setting
up a sandbox, waiting for the run guard and the checker all happen there,
so the runner's threads spend their time blocked on a pipe instead of
taking turns at one interpreter's lock, which at a dozen workers cost more
wall time than the programs themselves.

The protocol is the worker's own: on its standard input, length-prefixed
pickles of (problem key, the problem the first time the worker sees it,
the arguments of judge.judge_one); on its standard output, the pickle of
(True, result) or (False, exception). End of input ends the worker, which
then removes what its judge left, as any judge does at exit.

  workers.py    (started by Workers, never by hand)"""
import os
import pickle
import struct
import subprocess
import sys
import threading

HEADER = struct.Struct("<Q")


def _write(stream, data):
    stream.write(HEADER.pack(len(data)) + data)
    stream.flush()


def _read(stream):
    """One message, or None at the end of the stream."""
    head = stream.read(HEADER.size)
    if len(head) < HEADER.size:
        return None
    size, = HEADER.unpack(head)
    data = stream.read(size)
    if len(data) < size:
        return None
    return data


class WorkerError(RuntimeError):
    pass


class _Worker:
    def __init__(self):
        self.process = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__)], stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, cwd=os.getcwd())
        self.known = set()

    def call(self, p, *args):
        key = id(p)
        message = (key, None if key in self.known else p, args)
        try:
            _write(self.process.stdin, pickle.dumps(message))
        except BrokenPipeError:
            pass  # the process is gone, as the read below finds
        self.known.add(key)
        data = _read(self.process.stdout)
        if data is None:
            raise WorkerError(self._ended())
        ok, value = pickle.loads(data)
        if not ok:
            raise value
        return value

    def _ended(self):
        status = self.process.wait()
        return f"a judging process ended (status {status}) before its run's result"

    def end_input(self):
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass

    def close(self):
        self.end_input()
        self.process.wait()
        self.process.stdout.close()


class Workers:
    """One judging process per calling thread."""

    def __init__(self):
        self.local = threading.local()
        self.started = []
        self.lock = threading.Lock()

    def judge_one(self, p, prog, test, checker, extended):
        """judge.judge_one, run in this thread's process."""
        worker = getattr(self.local, "worker", None)
        if worker is None:
            worker = self.local.worker = _Worker()
            with self.lock:
                self.started.append(worker)
        return worker.call(p, prog, test, checker, extended)

    def close(self):
        with self.lock:
            started, self.started = self.started, []
        for worker in started:  # all of them clean up at once
            worker.end_input()
        for worker in started:
            worker.close()


def serve(requests, replies):
    from sandbox.judge import judge_one
    problems = {}
    while True:
        data = _read(requests)
        if data is None:
            return
        key, p, args = pickle.loads(data)
        if p is not None:
            problems[key] = p
        try:
            reply = (True, judge_one(problems[key], *args))
        except Exception as e:
            reply = (False, e)
        try:
            data = pickle.dumps(reply)
        except Exception:  # an exception that does not pickle goes as its text
            data = pickle.dumps((False, WorkerError(f"{type(reply[1]).__name__}: {reply[1]}")))
        _write(replies, data)


def main():
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    # The replies keep the standard output to themselves; anything the judge
    # prints goes to the standard error.
    replies = os.fdopen(os.dup(1), "wb")
    os.dup2(2, 1)
    try:
        serve(sys.stdin.buffer, replies)
    except KeyboardInterrupt:  # the runner was interrupted too
        pass
    except BrokenPipeError:    # the runner is gone
        pass


if __name__ == "__main__":
    main()
