"""A judging process: the local back end hands each pool thread's runs to a
Python process of its own, started on the thread's first run. Setting up a
sandbox, waiting for the run guard and the checker all happen there, so the
pool's threads spend their time blocked on a pipe instead of taking turns at
one interpreter's lock, which at a dozen workers cost more wall time than
the programs themselves.

The protocol is the process's own: on its standard input, length-prefixed
pickles of (context key, the context the first time the process sees it,
the task function, its other arguments); on its standard output, the pickle
of (True, result) or (False, exception). A task is a module-level function
called as task(context, *arguments); the context (a problem) goes once per
process. End of input ends the process, which then removes what its judge
left, as any judge does at exit.

  process.py    (started by local.Processes, never by hand)"""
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


class _Process:
    def __init__(self):
        self.process = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__)], stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, cwd=os.getcwd())
        self.known = set()

    def call(self, fn, context, *args):
        key = id(context)
        message = (key, None if key in self.known else context, fn, args)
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


class Processes:
    """One judging process per calling thread."""

    def __init__(self):
        self.local = threading.local()
        self.started = []
        self.lock = threading.Lock()

    def call(self, fn, context, *args):
        """fn(context, *args), run in this thread's process."""
        process = getattr(self.local, "process", None)
        if process is None:
            process = self.local.process = _Process()
            with self.lock:
                self.started.append(process)
        return process.call(fn, context, *args)

    def close(self):
        with self.lock:
            started, self.started = self.started, []
        for process in started:  # all of them clean up at once
            process.end_input()
        for process in started:
            process.close()


def serve(requests, replies):
    contexts = {}
    while True:
        data = _read(requests)
        if data is None:
            return
        try:
            key, context, fn, args = pickle.loads(data)
            if context is not None:
                contexts[key] = context
            reply = (True, fn(contexts[key], *args))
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
    except KeyboardInterrupt:  # the caller was interrupted too
        pass
    except BrokenPipeError:    # the caller is gone
        pass


if __name__ == "__main__":
    main()
