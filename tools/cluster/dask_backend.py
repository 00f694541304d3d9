"""The Dask distributed back end: runs judged by the workers of a cluster
whose scheduler is at an address (tls://host:port), with the TLS files
named in a Dask configuration file (CLUSTER_CONFIG; see README.md). What
the runs read goes by content (content.py): a problem's tree once, each
file a task names once.

At start the runner asks every worker what it reported of itself
(worker.py) and refuses a worker whose judge differs from its own: no run
goes to it. A task that a dying worker had is made again by the scheduler
elsewhere; its future gives one result. When the scheduler is gone, every
future not done yet fails with a JudgingError that says so."""
import concurrent.futures
import logging
import math
import os
import threading

from cluster import content, judging, worker

CONNECT_SECONDS = 20
PRIORITY_SCALE = 1000   # a task's cost in seconds, as the integer priority Dask takes


def load_config(path):
    """The Dask configuration file at path, over Dask's own settings."""
    import dask
    import dask.config
    if path:
        try:
            found = dask.config.collect_yaml([path])
        except OSError as e:
            raise judging.JudgingError(f"{path}: {e}") from None
        dask.config.update(dask.config.config, dask.config.merge(*found), priority="new")


class Dask:
    here = False  # the runs are judged on the cluster's machines

    def __init__(self, address, config=None):
        try:
            import distributed
        except ImportError as e:
            raise judging.JudgingError(
                f"the cluster needs Dask distributed (Debian's python3-distributed, for "
                f"/usr/bin/python3): {e}") from None
        load_config(config)
        # A scheduler gone is said once, by the runner, not by the client's
        # log of every connection it tried.
        logging.getLogger("distributed.client").setLevel(logging.CRITICAL)
        self.address = address
        try:
            self.client = distributed.Client(address, security=distributed.Security(),
                                             timeout=CONNECT_SECONDS, set_as_default=False)
        except (OSError, TimeoutError, ValueError) as e:
            raise judging.JudgingError(f"no cluster at {address}: {e}") from None
        self.lock = threading.Lock()
        self.contexts = {}    # id of a context -> (it, its scattered future)
        self.files = {}       # (path, size, mtime) -> [File, its scattered bytes]
        self.pending = set()  # the Dask futures not done yet
        self.shared = {}      # key -> the future of a value shared
        self.gone = None
        self.workers = self.client.run(worker.reported)
        own = worker.judge_digest()
        self.accepted = sorted(a for a, info in self.workers.items() if info["judge"] == own)
        self.refused = sorted(set(self.workers) - set(self.accepted))
        # Runs are held to the accepted workers only when some were refused,
        # so that a worker its nanny starts again takes runs too.
        self.only = self.accepted if self.refused else None
        if not self.accepted:
            self.client.close()
            raise judging.JudgingError(
                f"the cluster at {address} has no worker with this judge (digest {own[:12]})"
                + (f"; refused {', '.join(self.refused)}" if self.refused else ""))

    def header(self):
        """The cluster and each host's workers: their sandbox mode, CPU and
        whether they were refused."""
        hosts = {}
        for address in sorted(self.workers):
            info = self.workers[address]
            shown = (info["host"], info["mode"], info["cores"], info["cpu"],
                     address in self.refused)
            hosts[shown] = hosts.get(shown, 0) + 1
        lines = [f"cluster {self.address}: {len(self.accepted)} workers"]
        for (host, mode, cores, cpu, refused), count in hosts.items():
            lines.append(f"  host {host}: {count} worker{'s' if count > 1 else ''}, {mode}; "
                         f"{cores} cores of {cpu}"
                         + ("; refused: its judge differs from this one" if refused else ""))
        return lines

    def modes(self):
        """The sandbox modes of the accepted workers, full first."""
        found = {self.workers[a]["mode"] for a in self.accepted}
        return sorted(found, key=lambda mode: (mode != "sandbox: full", mode))

    def _context(self, context):
        """The context scattered once: a problem as its tree of files."""
        with self.lock:
            known = self.contexts.get(id(context))
            if known is None:
                shipped = content.tree(context) if hasattr(context, "build") else context
                known = self.contexts[id(context)] = (
                    context, self.client.scatter(shipped, broadcast=True, hash=False))
            return known[1]

    def _shipped(self, args):
        """{position: [File, its bytes scattered once]} of the arguments
        that name a file here."""
        shipped = {}
        for i, arg in enumerate(args):
            if isinstance(arg, str) and os.path.isabs(arg) and os.path.isfile(arg):
                st = os.stat(arg)
                stamp = (arg, st.st_size, st.st_mtime_ns)
                with self.lock:
                    known = self.files.get(stamp)
                if known is None:
                    f, data = content.file(arg)
                    known = [f, self.client.scatter(data, broadcast=True, hash=True)]
                    with self.lock:
                        self.files[stamp] = known
                shipped[i] = known
        return shipped

    def share(self, value):
        """A handle of value to pass in tasks' arguments, the task getting
        value: value goes to the cluster once (by its digest) and to each
        worker that needs it once."""
        future = self.client.scatter(value, hash=True)
        with self.lock:
            self.shared.setdefault(future.key, future)
        return future

    def submit(self, fn, context, *args, cost=math.inf):
        out = concurrent.futures.Future()
        out.set_running_or_notify_cancel()
        if self.gone:
            out.set_exception(judging.JudgingError(self.gone))
            return out
        priority = int(min(cost, 1e9) * PRIORITY_SCALE)
        future = self.client.submit(worker.run, fn, self._context(context),
                                    self._shipped(args), *args,
                                    pure=False, priority=priority, workers=self.only,
                                    allow_other_workers=False)
        with self.lock:
            self.pending.add(future)

        def done(f):
            with self.lock:
                self.pending.discard(f)
            try:
                result, mode = f.result()
            except BaseException as e:
                status = getattr(self.client, "status", "")
                if status not in ("running", "connecting") or f.status == "cancelled":
                    self.gone = f"the cluster's scheduler at {self.address} is gone; the " \
                        f"runs not yet cached are made by the next run"
                    out.set_exception(judging.JudgingError(self.gone))
                else:
                    out.set_exception(e)
                return
            out.mode = mode
            out.set_result(result)
        future.add_done_callback(done)
        return out

    def cancel(self):
        with self.lock:
            pending = list(self.pending)
        if pending:
            self.client.cancel(pending)

    def close(self):
        # A close that times out on a loaded machine is no fault of the
        # judging: asyncio would say so at exit, after every result.
        logging.getLogger("asyncio").setLevel(logging.CRITICAL)
        try:
            self.client.close()
        except Exception:  # a scheduler already gone
            pass
