#!/usr/bin/python3
"""A Dask cluster on this machine for judging: a scheduler and N worker
hosts, each host in a network namespace of its own on a bridge of its own
(as root; without the right to make namespaces the hosts are loopback
addresses), with mutual TLS under a certificate authority made for it.

  cluster.py certs DIR                 the authority and the scheduler's,
                                       workers' and client's certificates
  cluster.py up [--hosts N] [--dir DIR] [--cores K] [--pin]
                                       start; prints the CLUSTER and
                                       CLUSTER_CONFIG settings
  cluster.py down [--dir DIR]          stop what up started, by its ids
  cluster.py kill-host K [--dir DIR]   end host K's processes at once (a
                                       machine that dies)

DIR (default build/cluster) keeps the certificates, the Dask configuration
files, the logs and state.json, which names every process, namespace and
link that up made: down removes those and nothing else."""
import argparse
import ipaddress
import json
import os
import random
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.dirname(HERE)
ROOT = os.path.dirname(TOOLS)
PYTHON = sys.executable
PORT = 8786
READY_SECONDS = 60
STOP_SECONDS = 10
ROLES = ("scheduler", "worker", "client")


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def make_certs(folder, roles=ROLES, authority="ca"):
    """An authority (authority.pem, authority.key) and one certificate a
    role signed by it; keys readable by their owner only."""
    os.makedirs(folder, exist_ok=True)
    old = os.umask(0o077)
    try:
        openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-days", "30", "-subj", f"/CN=judging cluster {authority}",
                "-keyout", f"{authority}.key", "-out", f"{authority}.pem", cwd=folder)
        for role in roles:
            openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-subj", f"/CN=judging cluster {role}", "-keyout", f"{role}.key",
                    "-out", f"{role}.csr", cwd=folder)
            openssl("x509", "-req", "-in", f"{role}.csr", "-CA", f"{authority}.pem", "-CAkey",
                    f"{authority}.key", "-CAcreateserial", "-days", "30", "-out", f"{role}.pem",
                    cwd=folder)
            os.remove(os.path.join(folder, f"{role}.csr"))
    finally:
        os.umask(old)


def write_config(folder, role, authority="ca"):
    """The Dask configuration file of a role: its certificate, the
    authority, encryption required."""
    import yaml
    tls = {"ca-file": os.path.join(folder, f"{authority}.pem"),
           role: {"cert": os.path.join(folder, f"{role}.pem"),
                  "key": os.path.join(folder, f"{role}.key")}}
    path = os.path.join(folder, f"{role}.yaml")
    with open(path, "w") as f:
        yaml.safe_dump({"distributed": {"comm": {"require-encryption": True, "tls": tls}}}, f)
    return path


def run(*args, check=True):
    return subprocess.run(list(args), check=check, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)


def can_make_namespaces():
    return os.geteuid() == 0 and run("ip", "netns", "list", check=False).returncode == 0


def free_subnet():
    """A /24 of 10.0.0.0/8 that no address or route of this machine is in."""
    used = run("ip", "-4", "-o", "addr").stdout + run("ip", "-4", "route").stdout
    nets = [ipaddress.ip_network(word, strict=False) for word in used.split()
            if "/" in word and word[0].isdigit()]
    for _ in range(200):
        net = ipaddress.ip_network(f"10.{random.randint(100, 250)}.{random.randint(0, 255)}.0/24")
        if not any(net.overlaps(n) for n in nets):
            return net
    raise SystemExit("error: no free /24 for the cluster's bridge")


def make_network(state, hosts):
    """A bridge and a namespace a host, linked to it; records each in state
    as it is made, so that down removes what a failed up left."""
    tag = os.urandom(3).hex()
    net = free_subnet()
    addresses = list(net.hosts())
    bridge = f"jb{tag}"
    state["bridge"] = bridge
    run("ip", "link", "add", bridge, "type", "bridge")
    run("ip", "addr", "add", f"{addresses[0]}/24", "dev", bridge)
    run("ip", "link", "set", bridge, "up")
    state["scheduler_host"] = str(addresses[0])
    state["namespaces"] = []
    for k in range(1, hosts + 1):
        ns, outside, inside = f"jn{tag}{k}", f"jv{tag}{k}", f"jp{tag}{k}"
        run("ip", "netns", "add", ns)
        state["namespaces"].append(ns)
        run("ip", "link", "add", outside, "type", "veth", "peer", "name", inside, "netns", ns)
        run("ip", "link", "set", outside, "master", bridge)
        run("ip", "link", "set", outside, "up")
        run("ip", "-n", ns, "addr", "add", f"{addresses[k]}/24", "dev", inside)
        run("ip", "-n", ns, "link", "set", inside, "up")
        run("ip", "-n", ns, "link", "set", "lo", "up")
        state["hosts"].append({"address": str(addresses[k]), "namespace": ns})


def free_port(host):
    with socket.socket() as s:
        s.bind((host, 0))
        return s.getsockname()[1]


def save(folder, state):
    with open(os.path.join(folder, "state.json.tmp"), "w") as f:
        json.dump(state, f, indent=1)
    os.replace(os.path.join(folder, "state.json.tmp"), os.path.join(folder, "state.json"))


def load(folder):
    try:
        with open(os.path.join(folder, "state.json")) as f:
            return json.load(f)
    except OSError:
        return None


def start(command, log, env):
    with open(log, "ab") as out:
        return subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT, env=env, cwd=ROOT,
                                start_new_session=True).pid


def environment(config):
    env = dict(os.environ, DASK_CONFIG=config, PYTHONPATH=TOOLS, PYTHONDONTWRITEBYTECODE="1")
    env.pop("CLUSTER", None)
    return env


def cores_of(k, per_host):
    """The cores host k (from 1) is pinned to: its own share of this
    process's cores."""
    mine = sorted(os.sched_getaffinity(0))
    share = mine[(k - 1) * per_host:k * per_host]
    if len(share) < per_host:
        raise SystemExit(f"error: {per_host} cores a host for host {k} is more than the "
                         f"{len(mine)} cores here")
    return share


def up(args):
    folder = os.path.abspath(args.dir)
    if load(folder):
        raise SystemExit(f"error: a cluster of {folder} is up (cluster.py down first)")
    os.makedirs(os.path.join(folder, "logs"), exist_ok=True)
    certs = os.path.join(folder, "certs")
    make_certs(certs)
    configs = {role: write_config(certs, role) for role in ROLES}
    state = {"hosts": [], "scheduler": None}
    save(folder, state)
    try:
        if can_make_namespaces() and not args.loopback:
            make_network(state, args.hosts)
            save(folder, state)
            port = PORT
        else:
            state["scheduler_host"] = "127.0.0.1"
            state["hosts"] = [{"address": f"127.0.0.{k + 1}", "namespace": None}
                              for k in range(1, args.hosts + 1)]
            port = free_port("127.0.0.1")
        address = f"tls://{state['scheduler_host']}:{port}"
        state["address"] = address
        state["client_config"] = configs["client"]
        scheduler_file = os.path.join(folder, "scheduler.json")
        if os.path.exists(scheduler_file):
            os.remove(scheduler_file)
        state["scheduler"] = start(
            [PYTHON, "-m", "distributed.cli.dask_scheduler", "--host", state["scheduler_host"],
             "--port", str(port), "--no-dashboard", "--scheduler-file", scheduler_file],
            os.path.join(folder, "logs", "scheduler.log"), environment(configs["scheduler"]))
        save(folder, state)
        deadline = time.monotonic() + READY_SECONDS
        while not os.path.exists(scheduler_file):
            if time.monotonic() > deadline:
                raise SystemExit(f"error: the scheduler did not start (see "
                                 f"{folder}/logs/scheduler.log)")
            time.sleep(0.1)
        cores = args.cores or max(1, len(os.sched_getaffinity(0)) // args.hosts)
        for k, host in enumerate(state["hosts"], 1):
            command = [PYTHON, "-m", "distributed.cli.dask_worker", address,
                       "--host", host["address"], "--nworkers", str(cores), "--nthreads", "1",
                       "--name", f"host{k}", "--no-dashboard", "--preload", "cluster.worker",
                       "--death-timeout", "60"]
            if args.pin:
                command = ["taskset", "-c", ",".join(map(str, cores_of(k, cores)))] + command
            if host["namespace"]:
                # nsenter enters the network namespace alone: ip netns exec
                # would remount /sys, and the judge would lose its control
                # groups there.
                command = ["nsenter", f"--net=/run/netns/{host['namespace']}", "--"] + command
            host["pid"] = start(command, os.path.join(folder, "logs", f"host{k}.log"),
                                environment(configs["worker"]))
            host["cores"] = cores
            save(folder, state)
        wait_for_workers(address, configs["client"], cores * args.hosts, deadline)
    except BaseException:
        down_state(folder, state)
        raise
    print(f"CLUSTER={address} CLUSTER_CONFIG={configs['client']}")
    return 0


def client(address, config, timeout=READY_SECONDS):
    sys.path.insert(0, TOOLS)
    from cluster import dask_backend
    import distributed
    dask_backend.load_config(config)
    return distributed.Client(address, security=distributed.Security(), timeout=timeout,
                              set_as_default=False)


def wait_for_workers(address, config, count, deadline):
    c = client(address, config)
    try:
        c.wait_for_workers(count, timeout=max(1, deadline - time.monotonic()))
    finally:
        c.close()


def stop(*pids):
    """Ends the sessions that pids lead (processes up started, and what they
    started), by their ids: TERM to every one at once, then KILL to those
    left after STOP_SECONDS."""
    left = []
    for pid in pids:
        try:
            os.killpg(pid, signal.SIGTERM)
            left.append(pid)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + STOP_SECONDS
    while left and time.monotonic() < deadline:
        for pid in list(left):
            try:
                os.killpg(pid, 0)
            except ProcessLookupError:
                left.remove(pid)
                continue
            reap(pid)
        if left:
            time.sleep(0.1)
    for pid in left:
        try:
            os.killpg(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        reap(pid)


def reap(pid):
    try:
        os.waitpid(pid, os.WNOHANG)
    except ChildProcessError:
        pass


def sessions(state):
    """The ids of the sessions a cluster's state names: its hosts' still
    running and its scheduler."""
    return [host["pid"] for host in state.get("hosts", []) if host.get("pid")] + \
        ([state["scheduler"]] if state.get("scheduler") else [])


def down_state(folder, state):
    # Every host and the scheduler at once: each takes a second or two to
    # close, and none needs another to.
    stop(*sessions(state))
    for ns in state.get("namespaces", []):
        run("ip", "netns", "delete", ns, check=False)
    if state.get("bridge"):
        run("ip", "link", "delete", state["bridge"], check=False)
    path = os.path.join(folder, "state.json")
    if os.path.exists(path):
        os.remove(path)


def down(args):
    folder = os.path.abspath(args.dir)
    state = load(folder)
    if state is None:
        print(f"no cluster of {folder} is up")
        return 0
    down_state(folder, state)
    print("the cluster is down")
    return 0


def kill_host(args):
    state = load(os.path.abspath(args.dir))
    host = state["hosts"][args.host - 1]
    os.killpg(host["pid"], signal.SIGKILL)
    reap(host["pid"])
    host["pid"] = None
    save(os.path.abspath(args.dir), state)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    certs = sub.add_parser("certs")
    certs.add_argument("folder")
    start_ = sub.add_parser("up")
    start_.add_argument("--hosts", type=int, default=3)
    start_.add_argument("--cores", type=int, default=0,
                        help="judging workers a host (default: this machine's cores / hosts)")
    start_.add_argument("--pin", action="store_true",
                        help="pin each host to its own share of the cores")
    start_.add_argument("--loopback", action="store_true",
                        help="hosts on loopback addresses even where namespaces can be made")
    for p in (start_, sub.add_parser("down"), sub.add_parser("kill-host")):
        p.add_argument("--dir", default=os.path.join(ROOT, "build", "cluster"))
    sub.choices["kill-host"].add_argument("host", type=int)
    args = parser.parse_args()
    if args.command == "certs":
        make_certs(args.folder)
        for role in ROLES:
            write_config(os.path.abspath(args.folder), role)
        return 0
    return {"up": up, "down": down, "kill-host": kill_host}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
