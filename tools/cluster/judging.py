"""One interface to judge many runs, with two back ends: this machine's
judging processes (local.py, the default) and a Dask distributed cluster
(dask_backend.py), chosen by the CLUSTER setting (a scheduler's address,
e.g. tls://host:8786; see README.md).

A task is a module-level function called on a worker as
task(context, *arguments), where the context is a problem: it goes to each
worker once. submit returns a concurrent.futures.Future of the task's
result; on a cluster the future's `mode` says the sandbox mode of the
worker that made it. share(value) gives what to pass in many tasks'
arguments for value (a cluster sends it once: a mutant's source that every
run of its search compiles where it runs). `here` says whether the runs
are judged on this machine (what they need may then be made here first)."""
import atexit
import math
import os
import threading

from cluster import local


class JudgingError(RuntimeError):
    """The judging cannot go on: a cluster refused or gone."""


def open_judging(jobs, pool=None, cluster=None):
    """The back end CLUSTER (or cluster) names, else the local one of jobs
    threads (or the caller's pool)."""
    address = cluster if cluster is not None else os.environ.get("CLUSTER", "")
    if address:
        from cluster import dask_backend
        return dask_backend.Dask(address, os.environ.get("CLUSTER_CONFIG") or None)
    return local.Local(jobs, pool)


_current = None
_lock = threading.Lock()


def current(jobs=None):
    """The judging of this process, opened on first use with jobs threads
    (default $JOBS, else every core) and closed at exit."""
    global _current
    with _lock:
        if _current is None:
            jobs = jobs or int(os.environ.get("JOBS") or 0) or os.cpu_count() or 2
            _current = open_judging(jobs)
            atexit.register(close_current)
        return _current


def close_current():
    global _current
    with _lock:
        judging, _current = _current, None
    if judging is not None:
        judging.close()


def call(fn, context, *args, cost=math.inf):
    """fn(context, *args) judged by this process's judging; its result."""
    return current().submit(fn, context, *args, cost=cost).result()
