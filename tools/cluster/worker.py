"""A judging worker's set-up, loaded into every Dask worker of a cluster
(dask worker --preload cluster.worker): it prunes the worker's store
(content.py), makes the judge's set-up (the control groups and the run
guard) before the first run, and keeps what the worker reports of itself:
its host, its CPU, the judge's sandbox mode and the digest of the code
that decides a verdict, which the runner compares with its own."""
import hashlib
import json
import logging
import os
import platform
import socket

log = logging.getLogger("distributed.worker")


def judge_digest():
    """SHA-256 of the code that decides a verdict, as the run cache reads it."""
    from cluster import runcache
    digest = runcache.Digests()
    return hashlib.sha256(json.dumps([digest(path) for path in runcache.CODE_SOURCES])
                          .encode()).hexdigest()


def cpu_name():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def identity(address=""):
    from sandbox import judge
    host = address.split("://")[-1].rsplit(":", 1)[0] if address else socket.gethostname()
    return {"host": host, "name": socket.gethostname(), "mode": judge.sandbox(),
            "cpu": cpu_name(), "cores": len(os.sched_getaffinity(0)),
            "judge": judge_digest()}


def reported(dask_worker):
    """What the worker said of itself at start (run by the client)."""
    return getattr(dask_worker, "judge_identity", None) or identity(dask_worker.address)


def dask_setup(worker):
    from cluster import content
    content.on_worker = True
    removed = content.prune()
    if removed:
        log.info("judging store: %d entries unused for %d days removed", removed,
                 content.KEEP_DAYS)
    worker.judge_identity = identity(worker.address)
    log.info("judging worker: %s", json.dumps(worker.judge_identity))


def run(fn, context, shipped, *args):
    """A task on the worker: fn(context, *args) with the problem's tree and
    the files shipped laid out here, and the worker's sandbox mode."""
    from cluster import content
    from sandbox import judge
    if isinstance(context, content.Tree):
        context = content.problem_of(context)
    args = list(args)
    for i, (f, data) in shipped.items():
        args[i] = content.path_of(f, data)
    return fn(context, *args), judge.sandbox()


def nothing(context):
    """A task that does nothing: what a run costs the cluster beyond its work."""
    return None
