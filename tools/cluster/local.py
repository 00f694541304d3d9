"""The local back end: a pool of threads that take the costliest queued task
first, each thread's runs judged in a process of its own (process.py)."""
import concurrent.futures
import heapq
import itertools
import math
import threading

from cluster import process


class Pool:
    """Worker threads that take the costliest queued task first."""

    def __init__(self, jobs):
        self.heap = []
        self.order = itertools.count()
        self.ready = threading.Condition()
        self.closed = False
        self.threads = [threading.Thread(target=self._work, daemon=True) for _ in range(jobs)]
        for t in self.threads:
            t.start()

    def submit(self, fn, *args, cost=math.inf):
        future = concurrent.futures.Future()
        with self.ready:
            heapq.heappush(self.heap, (-cost, next(self.order), future, fn, args))
            self.ready.notify()
        return future

    def _work(self):
        while True:
            with self.ready:
                while not self.heap and not self.closed:
                    self.ready.wait()
                if not self.heap:
                    return
                _, _, future, fn, args = heapq.heappop(self.heap)
            if not future.set_running_or_notify_cancel():
                continue
            try:
                future.set_result(fn(*args))
            except BaseException as e:  # handed to whoever waits for it
                future.set_exception(e)

    def cancel(self):
        """Drops every task not started yet."""
        with self.ready:
            for _, _, future, _, _ in self.heap:
                future.cancel()
            self.heap = []

    def close(self):
        with self.ready:
            self.closed = True
            self.ready.notify_all()
        for t in self.threads:
            t.join()


class Local:
    """Runs judged on this machine: the tasks go through a pool (the
    caller's, shared with its other work, or one of its own of jobs
    threads), each thread's tasks in its judging process."""

    here = True   # the runs are judged on this machine

    def __init__(self, jobs, pool=None):
        self.own = pool is None
        self.pool = Pool(jobs) if pool is None else pool
        self.processes = process.Processes()

    def submit(self, fn, context, *args, cost=math.inf):
        return self.pool.submit(self.processes.call, fn, context, *args, cost=cost)

    def share(self, value):
        """value, to pass in tasks' arguments (a cluster sends it once)."""
        return value

    def header(self):
        from sandbox import judge
        return [judge.sandbox()]

    def modes(self):
        """The sandbox modes of the judging machines, as a run's cache key
        carries them: None, this machine's."""
        return [None]

    def cancel(self):
        self.pool.cancel()

    def close(self):
        if self.own:
            self.pool.close()
        self.processes.close()
