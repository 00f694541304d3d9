"""The judging through a Dask cluster of three worker hosts on this machine
(network namespaces as root, loopback addresses otherwise), brought up and
stopped by the test: the matrix gives the verdicts and scores of the local
run, a host killed during the matrix loses no run and doubles none, a
client or a worker without a certificate of the cluster's authority is
refused, a worker whose judge differs is shown refused, and a worker with a
degraded sandbox is shown and its runs kept apart from the others'."""
import json
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import prepared  # noqa: E402
from cluster import bench, cluster  # noqa: E402
from model import timing  # noqa: E402

PYTHON = sys.executable
RUNNER = os.path.join(ROOT, "tools", "runner.py")
LIMIT = 1.0   # the time limit of the problems judged here


def shadow_build(work):
    """A build folder of its own, as the benchmark makes one: the real
    programs linked, the package and the caches of made tests copied, no
    run cache."""
    return bench.shadow(prepared.BUILD, work)


def up(folder, hosts, cores):
    done = subprocess.run([PYTHON, os.path.join(ROOT, "tools", "cluster", "cluster.py"), "up",
                           "--hosts", str(hosts), "--cores", str(cores), "--dir", folder],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        raise AssertionError(f"cluster up failed:\n{done.stdout}")
    return cluster.load(folder)


def down(folder):
    """The cluster stopped; every session its state names has ended."""
    state = cluster.load(folder) or {}
    subprocess.run([PYTHON, os.path.join(ROOT, "tools", "cluster", "cluster.py"), "down",
                    "--dir", folder], stdout=subprocess.DEVNULL)
    left = []
    for pid in cluster.sessions(state):
        try:
            os.killpg(pid, 0)
            left.append(pid)
        except ProcessLookupError:
            pass
    if left:
        raise AssertionError(f"cluster down left the sessions of {left} running")


# The matrix needs the main solutions within the limits, which a sanitized
# main solution exceeds on the largest tests.
matrix_runs = unittest.skipIf(os.environ.get("SANITIZED") == "1",
                              "a sanitized main solution cannot answer the largest tests "
                              "within the limits")


def pairs_but_the_quadratic():
    """pairs' programs but pairs_n2, whose every large test runs to twice
    the limit: many seconds of judging, its cells read as near the limit."""
    pairs = next(p for p in prepared.load() if p.name == "pairs")
    return sorted(prog for prog in pairs.expectations if prog != "pairs_n2")


class ClusterCase(unittest.TestCase):
    HOSTS, CORES = 3, 2

    @classmethod
    def setUpClass(cls):
        prepared.ready()
        cls.work = tempfile.mkdtemp(prefix="cluster-test.")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.folder = os.path.join(cls.work, "cluster")
        cls.addClassCleanup(down, cls.folder)
        cls.state = up(cls.folder, cls.HOSTS, cls.CORES)
        cls.env = dict(os.environ, CLUSTER=cls.state["address"],
                       CLUSTER_CONFIG=cls.state["client_config"])

    def matrix(self, problem, build, cluster=True, fresh=True, wait=True, programs=()):
        command = [PYTHON, RUNNER, "--build", build, "--problem", problem, "--jobs", "3",
                   "--markdown", os.path.join(build, "verdicts.md"),
                   "--stats", os.path.join(build, "stats.json")] + (["--fresh"] if fresh else [])
        for prog in programs:
            command += ["--program", prog]
        env = self.env if cluster else {k: v for k, v in self.env.items()
                                        if k not in ("CLUSTER", "CLUSTER_CONFIG")}
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   text=True, env=env)
        if not wait:
            return process
        out = process.communicate()[0]
        return process.returncode, out

    @staticmethod
    def runs(build, limit):
        """{(test, program): verdict} of the per-test table and {program:
        score} of the matrix. A run within the judge's margin of the time
        limit reads None: on a loaded machine either side of the limit is
        the truth."""
        with open(os.path.join(build, "verdicts.md")) as f:
            lines = f.read().splitlines()
        scores, verdicts, table = {}, {}, None
        for line in lines:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if not line.startswith("| "):
                table = None
            elif cells[0] == "program" and "score" in cells:
                table, score_at = "matrix", cells.index("score")
            elif cells[0] == "test":
                table, programs = "tests", cells[5:]
            elif set(cells[0]) <= set("-:"):
                continue
            elif table == "matrix":
                scores[cells[0]] = cells[score_at]
            elif table == "tests":
                for prog, cell in zip(programs, cells[5:]):
                    verdict, cpu = cell.split()
                    verdicts[(cells[0], prog)] = None if timing.near_limit(float(cpu), limit) \
                        else verdict
        return verdicts, scores

    @staticmethod
    def executed(build):
        with open(os.path.join(build, "stats.json")) as f:
            return [tuple(run) for runs in json.load(f)["executed"].values() for run in runs]


class Matrix(ClusterCase):
    @matrix_runs
    def test_every_cell_and_score_as_in_the_local_run(self):
        # runs() reads every large cell of pairs_n2 as near the limit (either
        # verdict the truth), and they would take most of the judging
        chosen = {"divisible": (), "pairs": pairs_but_the_quadratic()}
        for problem, programs in chosen.items():
            with self.subTest(problem=problem):
                # The local run: the build's own where make left its results
                # (every cell taken from them), else made here.
                local = shadow_build(os.path.join(self.work, f"local-{problem}"))
                kept = os.path.join(prepared.BUILD, "cache", "runs.json")
                if os.path.exists(kept):
                    os.makedirs(os.path.join(local, "cache"), exist_ok=True)
                    shutil.copy(kept, os.path.join(local, "cache", "runs.json"))
                status, out = self.matrix(problem, local, cluster=False, fresh=False,
                                          programs=programs)
                self.assertEqual(status, 0, out)
                spread = shadow_build(os.path.join(self.work, f"cluster-{problem}"))
                status, out = self.matrix(problem, spread, programs=programs)
                self.assertEqual(status, 0, out)
                self.assertIn(f"cluster {self.state['address']}: {self.HOSTS * self.CORES} "
                              f"workers", out)
                here, scores_here = self.runs(local, LIMIT)
                there, scores_there = self.runs(spread, LIMIT)
                self.assertEqual(scores_there, scores_here)
                self.assertEqual(here.keys(), there.keys())
                differ = {k: (here[k], there[k]) for k in here
                          if None not in (here[k], there[k]) and here[k] != there[k]}
                self.assertEqual(differ, {})


class Admission(ClusterCase):
    def test_a_client_or_worker_without_the_authoritys_certificate_is_refused(self):
        import distributed
        other = os.path.join(self.work, "other-authority")
        cluster.make_certs(other)
        certs = os.path.join(self.folder, "certs")
        # TLS without a certificate: the scheduler ends the handshake.
        host, port = self.state["address"].split("://")[1].rsplit(":", 1)
        context = ssl.create_default_context(cafile=os.path.join(certs, "ca.pem"))
        context.check_hostname = False
        with self.assertRaises((ssl.SSLError, ConnectionError)):
            with socket.create_connection((host, int(port)), timeout=10) as raw:
                with context.wrap_socket(raw) as tls:
                    tls.sendall(b"\0" * 8)
                    if not tls.recv(1):
                        raise ConnectionError("closed")
        securities = {
            "another authority's": distributed.Security(
                tls_ca_file=os.path.join(certs, "ca.pem"),
                tls_client_cert=os.path.join(other, "client.pem"),
                tls_client_key=os.path.join(other, "client.key"), require_encryption=True),
        }
        for name, security in securities.items():
            with self.subTest(client=name):
                with self.assertRaises((OSError, TimeoutError)):
                    distributed.Client(self.state["address"], security=security, timeout=5,
                                       set_as_default=False)
        good = cluster.client(self.state["address"], self.state["client_config"])
        self.addCleanup(good.close)
        before = len(good.scheduler_info()["workers"])
        config = cluster.write_config(other, "worker")
        worker = subprocess.Popen(
            [PYTHON, "-m", "distributed.cli.dask_worker", self.state["address"], "--host",
             "127.0.0.1" if not self.state["hosts"][0]["namespace"]
             else self.state["scheduler_host"], "--nthreads", "1", "--no-nanny",
             "--no-dashboard", "--death-timeout", "8"],
            env=dict(os.environ, DASK_CONFIG=config), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(cluster.stop, worker.pid)
        try:
            worker.wait(timeout=20)  # it gives up, never joined
        except subprocess.TimeoutExpired:
            pass
        self.assertEqual(len(good.scheduler_info()["workers"]), before)

    @matrix_runs
    def test_a_worker_whose_judge_differs_is_refused(self):
        preload = os.path.join(self.work, "other_judge.py")
        with open(preload, "w") as f:
            f.write("from cluster import worker\n\n\n"
                    "def dask_setup(dask_worker):\n"
                    "    worker.dask_setup(dask_worker)\n"
                    "    dask_worker.judge_identity['judge'] = 'another judge'\n")
        host = self.state["hosts"][0]
        command = [PYTHON, "-m", "distributed.cli.dask_worker", self.state["address"],
                   "--host", host["address"], "--nthreads", "1", "--no-nanny",
                   "--no-dashboard", "--preload", preload, "--name", "other"]
        if host["namespace"]:
            command = ["nsenter", f"--net=/run/netns/{host['namespace']}", "--"] + command
        worker = subprocess.Popen(
            command, env=cluster.environment(os.path.join(self.folder, "certs", "worker.yaml")),
            cwd=ROOT, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.addCleanup(cluster.stop, worker.pid)
        good = cluster.client(self.state["address"], self.state["client_config"])
        self.addCleanup(good.close)
        good.wait_for_workers(self.HOSTS * self.CORES + 1, timeout=60)
        build = shadow_build(os.path.join(self.work, "refused"))
        status, out = self.matrix("divisible", build)
        self.assertEqual(status, 0, out)
        self.assertIn(f"cluster {self.state['address']}: {self.HOSTS * self.CORES} workers",
                      out)
        self.assertRegex(out, rf"host {re.escape(host['address'])}: 1 worker, .*; refused: "
                              r"its judge differs from this one")
        cluster.stop(worker.pid)
        deadline = time.monotonic() + 30
        while len(good.scheduler_info()["workers"]) > self.HOSTS * self.CORES:
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.2)

    @unittest.skipUnless(cluster.can_make_namespaces(), "needs network namespaces (root)")
    @matrix_runs
    def test_a_degraded_worker_is_shown_and_its_runs_kept_apart(self):
        # A worker under `ip netns exec`, which remounts /sys: its judge
        # finds no control groups.
        host = self.state["hosts"][-1]
        config = os.path.join(self.folder, "certs", "worker.yaml")
        worker = subprocess.Popen(
            ["ip", "netns", "exec", host["namespace"], PYTHON, "-m",
             "distributed.cli.dask_worker", self.state["address"], "--host", host["address"],
             "--nworkers", "4", "--nthreads", "1", "--no-dashboard", "--preload",
             "cluster.worker", "--name", "degraded"],
            env=cluster.environment(config), cwd=ROOT, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        stopped = []

        def stop():
            if not stopped:
                cluster.stop(worker.pid)
                stopped.append(True)
        self.addCleanup(stop)
        good = cluster.client(self.state["address"], self.state["client_config"])
        self.addCleanup(good.close)
        good.wait_for_workers(self.HOSTS * self.CORES + 4, timeout=60)
        build = shadow_build(os.path.join(self.work, "degraded"))
        status, out = self.matrix("divisible", build)
        self.assertEqual(status, 0, out)
        self.assertRegex(out, rf"host {re.escape(host['address'])}: 4 workers, "
                              r"sandbox: no memory control group")
        self.assertRegex(out, rf"host {re.escape(host['address'])}: 2 workers, sandbox: full")
        made = len(self.executed(build))
        stop()
        deadline = time.monotonic() + 30
        while len(good.scheduler_info()["workers"]) > self.HOSTS * self.CORES:
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.2)
        # Without it, the runs it made are made again by the full ones; the
        # others stand.
        status, out = self.matrix("divisible", build, fresh=False)
        self.assertEqual(status, 0, out)
        again = len(self.executed(build))
        self.assertGreater(again, 0)
        self.assertLess(again, made)
        status, out = self.matrix("divisible", build, fresh=False)
        self.assertEqual(status, 0, out)
        self.assertEqual(self.executed(build), [])


@matrix_runs
class Faults(ClusterCase):
    def test_a_host_killed_during_the_matrix_loses_no_run_and_doubles_none(self):
        build = shadow_build(os.path.join(self.work, "killed"))
        # some 300 runs, many seconds of judging on six workers
        process = self.matrix("pairs", build, wait=False, programs=pairs_but_the_quadratic())
        self.addCleanup(lambda: process.poll() is None and process.kill())
        lines = []
        for line in process.stdout:
            lines.append(line)
            if line.startswith("cluster "):   # the header: the judging begins
                break
        time.sleep(2)
        self.assertIsNone(process.poll(), "the matrix ended before the host was killed")
        os.killpg(self.state["hosts"][1]["pid"], signal.SIGKILL)
        lines += process.stdout.readlines()
        out = "".join(lines)
        self.assertEqual(process.wait(), 0, out)
        runs = self.executed(build)
        self.assertEqual(len(runs), len(set(runs)))
        total = int(re.search(r"(\d+) runs: 0 from the cache, (\d+) made now", out).group(2))
        self.assertEqual(len(runs), total)


if __name__ == "__main__":
    unittest.main()
