#!/usr/bin/python3
"""Where the cluster's time goes: the verdict matrix (every run made again)
and, with --mutants, one program's mutants judged and searched from
scratch, through clusters of 1, 2 and 3 worker hosts on this machine, each
host pinned to its own share of the cores as separate machines would be,
against the local back end on one host's share; and the cost of a run
through the cluster beside the work of the run itself (a task that does
nothing, sent many times).

  bench.py [--build DIR] [--markdown FILE] [--cores K] [--hosts 1,2,3]
           [--mutants PROBLEM/PROGRAM]"""
import argparse
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.dirname(HERE)
ROOT = os.path.dirname(TOOLS)
sys.path.insert(0, TOOLS)
from cluster import cluster  # noqa: E402

EMPTY_TASKS = 2000


def shadow(build, work):
    """A build folder linking the real programs, with the package copied
    and no cache of runs or mutants."""
    folder = os.path.join(work, "build")
    os.makedirs(folder)
    for entry in os.listdir(build):
        path = os.path.join(build, entry)
        if entry in ("package", "cache"):
            shutil.copytree(path, os.path.join(folder, entry), symlinks=True,
                            ignore=shutil.ignore_patterns("runs.json"))
        elif entry in ("bin", "tools", "single", "floors") or entry.endswith(".cmake"):
            os.symlink(path, os.path.join(folder, entry))
    return folder


def timed(command, env, cpus=None, mark=None):
    """The wall time of command (on cpus), the CPU seconds it and its
    children took on this machine (on a cluster: the client's own work),
    and when its first line containing mark came, from its start."""
    if cpus:
        command = ["taskset", "-c", ",".join(map(str, cpus))] + command
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    marked = None
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, cwd=ROOT)
    out = []
    for line in process.stdout:
        out.append(line)
        if mark and marked is None and mark in line:
            marked = time.monotonic() - start
    process.wait()
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if process.returncode not in (0, 1):
        raise SystemExit(f"{' '.join(command)} failed:\n{''.join(out)}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, marked


def matrix(build, env, jobs, cpus=None):
    with tempfile.TemporaryDirectory(prefix="bench-cluster.") as work:
        folder = shadow(build, work)
        stats = os.path.join(work, "stats.json")
        wall, _, _ = timed([sys.executable, os.path.join(TOOLS, "runner.py"), "--build",
                            folder, "--jobs", str(jobs), "--fresh", "--stats", stats], env, cpus)
        with open(stats) as f:
            return wall, json.load(f)


class Mutants:
    """One program's mutants judged and searched from scratch: the wall
    time, the client's CPU seconds, when the searches began, and the
    longest search's seconds (of those that found no difference)."""

    def __init__(self, build, env, jobs, target, cpus=None):
        problem, program = target.split("/")
        with tempfile.TemporaryDirectory(prefix="bench-cluster.") as work:
            folder = shadow(build, work)
            self.wall, self.cpu, self.searches = timed(
                [sys.executable, os.path.join(TOOLS, "mutate.py"), "--build", folder,
                 "--jobs", str(jobs), "--problem", problem, "--program", program,
                 "--markdown", os.path.join(work, "mutants.md")], env, cpus,
                mark="pass the test set; searching them")
            self.longest = 0.0
            cache = os.path.join(folder, "mutants", "cache")
            for name in os.listdir(cache):
                if name.startswith("search-"):
                    with open(os.path.join(cache, name)) as f:
                        self.longest = max(self.longest, json.load(f).get("seconds", 0))

    def text(self):
        searches = "-" if self.searches is None else f"{self.wall - self.searches:.1f}"
        return (f"mutants {self.wall:.1f} s (searches {searches} s, the longest "
                f"{self.longest:.1f} s; the client's CPU {self.cpu:.1f} s)")


def amdahl(walls):
    """(serial, parallel) seconds of the least-squares fit of wall = serial +
    parallel / hosts to {hosts: wall}, or None with fewer than two."""
    if len(walls) < 2:
        return None
    xs = [1 / h for h in walls]
    ys = list(walls.values())
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    parallel = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / \
        sum((x - mx) ** 2 for x in xs)
    return my - parallel * mx, parallel


CONTEXT = "nothing"


def overhead(address=None, config=None, jobs=1, count=EMPTY_TASKS):
    """Seconds of wall time per task that does nothing, all submitted at
    once: the rate at which the judging hands out runs (through the cluster
    at address, else the local back end of jobs workers)."""
    from cluster import judging, worker
    if address:
        os.environ["CLUSTER_CONFIG"] = config
        j = judging.open_judging(1, cluster=address)
    else:
        j = judging.open_judging(jobs, cluster="")
    try:
        workers = len(j.accepted) if address else jobs
        for f in [j.submit(worker.nothing, CONTEXT) for _ in range(workers * 4)]:
            f.result()   # the context scattered, every worker warm
        start = time.monotonic()
        futures = [j.submit(worker.nothing, CONTEXT) for _ in range(count)]
        for f in futures:
            f.result()
        return (time.monotonic() - start) / count, workers
    finally:
        j.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--markdown")
    parser.add_argument("--cores", type=int, default=0,
                        help="cores a host (default: this machine's cores / 3)")
    parser.add_argument("--hosts", default="1,2,3")
    parser.add_argument("--mutants", help="PROBLEM/PROGRAM whose mutants to judge too")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    cores = args.cores or max(1, len(os.sched_getaffinity(0)) // 3)
    env = {k: v for k, v in os.environ.items() if k not in ("CLUSTER", "CLUSTER_CONFIG")}
    share = cluster.cores_of(1, cores)
    # The client of a cluster run (its own work: the mutants' sources, the
    # caches, the searches' order) on one core: the last of this machine's,
    # outside the hosts' cores unless every core is a host's.
    client = sorted(os.sched_getaffinity(0))[-1:]
    load = os.getloadavg()[0]
    rows = []
    local, s = matrix(build, env, cores, share)
    floor = s["cpu"] / cores + s["longest"]
    print(f"local, {cores} cores: matrix {local:.1f} s (floor {floor:.1f} s)", flush=True)
    local_mutants = Mutants(build, env, cores, args.mutants, share) if args.mutants else None
    if local_mutants:
        print(f"local, {cores} cores: {local_mutants.text()}", flush=True)
    local_cost, _ = overhead(jobs=cores)

    def mutant_cells(m):
        if not m:
            return ["-"] * 5
        return [f"{m.wall:.1f}", f"{local_mutants.wall / m.wall:.2f}",
                "-" if m.searches is None else f"{m.wall - m.searches:.1f}",
                f"{m.longest:.1f}", f"{m.cpu:.1f}"]
    rows.append(["local", str(cores), f"{local:.1f}", f"{floor:.1f}", "1.00"] +
                mutant_cells(local_mutants) + [f"{local_cost * 1000:.2f}", "-"])
    local_loss = local - floor
    walls = {}
    for hosts in [int(h) for h in args.hosts.split(",")]:
        with tempfile.TemporaryDirectory(prefix="bench-cluster.") as work:
            folder = os.path.join(work, "cluster")
            subprocess.run([sys.executable, os.path.join(HERE, "cluster.py"), "up", "--hosts",
                            str(hosts), "--cores", str(cores), "--pin", "--dir", folder],
                           check=True, stdout=subprocess.DEVNULL)
            try:
                state = cluster.load(folder)
                there = dict(env, CLUSTER=state["address"],
                             CLUSTER_CONFIG=state["client_config"])
                jobs = hosts * cores
                wall, s = matrix(build, there, jobs, client)
                floor = s["cpu"] / jobs + s["longest"]
                spent = Mutants(build, there, jobs, args.mutants, client) \
                    if args.mutants else None
                cost, workers = overhead(state["address"], state["client_config"])
            finally:
                subprocess.run([sys.executable, os.path.join(HERE, "cluster.py"), "down",
                                "--dir", folder], stdout=subprocess.DEVNULL)
        # What a run costs the cluster beyond what the local back end loses
        # to its floor, in a worker's time.
        extra = ((wall - floor) - local_loss) * jobs / s["runs"]
        print(f"{hosts} hosts: matrix {wall:.1f} s (floor {floor:.1f} s), "
              f"{cost * 1000:.2f} ms a task handed out, {extra * 1000:.1f} ms a run beyond local"
              + (f", {spent.text()}" if spent else ""), flush=True)
        if spent:
            walls[hosts] = spent.wall
        rows.append([f"{hosts} host{'s' if hosts > 1 else ''}", str(jobs), f"{wall:.1f}",
                     f"{floor:.1f}", f"{local / wall:.2f}"] + mutant_cells(spent) +
                    [f"{cost * 1000:.2f}", f"{extra * 1000:.1f}"])
    from model import package
    header = ["judging", "workers", "matrix wall s", "matrix floor s", "matrix speed-up",
              "mutants wall s", "mutants speed-up", "searches s", "longest search s",
              "client CPU s", "ms a task handed out", "ms a run beyond local"]
    fit = amdahl(walls)
    estimate = ""
    if fit:
        serial, parallel = fit
        ten = serial + parallel / 10
        estimate = (f"\n\nThe mutants' wall times through the clusters fit wall = serial + "
                    f"parallel / hosts with serial {serial:.1f} s and parallel {parallel:.1f} s: "
                    f"10 such hosts would take about {ten:.1f} s, "
                    f"{local_mutants.wall / ten:.1f} times faster than local (how to read it: "
                    f"tools/cluster/README.md).")
    text = (f"## Judging through a cluster\n\nEach host a network namespace of this "
            f"machine (loopback addresses without the right to make them) pinned to "
            f"{cores} cores of its own; local is this machine's judging processes and their "
            f"client on one host's {cores} cores; the client of a cluster run is pinned to "
            f"core {client[0]}"
            + (" (one of the last host's)" if client[0] in cluster.cores_of(
                max(int(h) for h in args.hosts.split(",")), cores) else "") +
            ". Every run of the matrix made again"
            + (f"; the mutants of {args.mutants} compiled, judged and searched from scratch "
               f"(searches: the time from the first search to the end; the longest search, "
               f"of those that found no difference; the client's CPU: the mutation search's "
               f"own process and its children on this machine, the local judging processes "
               f"included)"
               if args.mutants else "") +
            f". The floor is the programs' CPU time divided by the workers plus the longest "
            f"run. A task handed out: the wall time of {EMPTY_TASKS} tasks that do nothing, "
            f"submitted at once, a task. A run beyond local: the matrix's wall time over its "
            f"floor less the local back end's, times the workers, a run. The machine's "
            f"one-minute load average at the start: {load:.1f}, at the end: "
            f"{os.getloadavg()[0]:.1f}, on {os.cpu_count()} cores.\n\n"
            + package.table(header, rows, True) + estimate + "\n")
    if args.markdown:
        with open(args.markdown, "a") as f:
            f.write("\n" + text)
        print(f"written to {args.markdown}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
