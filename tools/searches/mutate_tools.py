#!/usr/bin/python3
"""Mutants of the tools: how strong the tools' tests are. Every file named
in mutants-tools.txt is mutated one fault at a time with Python's ast
module (a comparison flipped, a number moved by one, a condition negated,
`and` and `or` swapped, a return value dropped, a statement deleted), and
the tests the file names run against each mutant in a copy of the tree. A
mutant that no test fails survives; a survivor that behaves exactly as the
original is recorded in mutants-tools-equivalent.txt with the reason.

  mutate_tools.py [--build DIR] [--jobs N] [--markdown FILE] [--file TOOL ...]

The judge is not mutated: its tests run hostile programs, which a broken
judge must never run outside a containment of its own. Results are cached
under the build folder by the mutant's text and the tests' and tools'
sources. Exits 1 when a survivor is neither killed nor recorded as
equivalent, 0 otherwise."""
import argparse
import ast
import concurrent.futures
import copy
import hashlib
import json
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

import cli

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT, TOOLS = cli.ROOT, cli.TOOLS
PLAN = os.path.join(HERE, "mutants-tools.txt")
EQUIVALENT = os.path.join(HERE, "mutants-tools-equivalent.txt")
# Seconds a test command may take against a mutant: a mutant that makes a
# loop endless is killed by the clock (the tests named take seconds).
TEST_TIMEOUT = 120
# Bytes of address space a test command may take against a mutant: a mutant
# that makes a list grow without end fails its test instead of taking the
# machine's memory (the tests named take tens of MiB).
TEST_MEMORY = 2 << 30

FLIPPED = {ast.Lt: ast.LtE, ast.LtE: ast.Lt, ast.Gt: ast.GtE, ast.GtE: ast.Gt,
           ast.Eq: ast.NotEq, ast.NotEq: ast.Eq, ast.In: ast.NotIn, ast.NotIn: ast.In,
           ast.Is: ast.IsNot, ast.IsNot: ast.Is}


class PlanError(Exception):
    pass


def read_plan(path=PLAN):
    """[(tool file below tools/, functions or None for all, [test commands])];
    a test command is a file of tests/ and optional unittest names."""
    plan = []
    with open(path) as f:
        for number, raw in enumerate(f, 1):
            text = raw.split("#", 1)[0].strip()
            if not text:
                continue
            if "|" not in text:
                raise PlanError(f"{path}:{number}: expected 'FILE[:FUNCTION,...] | TEST ...'")
            target, tests = (part.strip() for part in text.split("|", 1))
            name, _, functions = target.partition(":")
            if not os.path.isfile(os.path.join(TOOLS, name)):
                raise PlanError(f"{path}:{number}: no tool file {name}")
            commands = [command.split() for command in tests.split(";") if command.strip()]
            for command in commands:
                if not os.path.isfile(os.path.join(ROOT, "tests", command[0])):
                    raise PlanError(f"{path}:{number}: no test file tests/{command[0]}")
            plan.append((name, functions.split(",") if functions else None, commands))
    return plan


def read_equivalent(path=EQUIVALENT):
    """{mutant id: reason}."""
    known = {}
    if os.path.exists(path):
        with open(path) as f:
            for number, raw in enumerate(f, 1):
                text = raw.rstrip("\n")
                if not text.strip() or text.lstrip().startswith("#"):
                    continue
                if " -- " not in text:
                    raise PlanError(f"{path}:{number}: expected 'MUTANT -- REASON'")
                mutant, reason = text.split(" -- ", 1)
                known[mutant.strip()] = reason.strip()
    return known


def _scopes(tree):
    """scope[node]: the qualified name of the function or class around it."""
    scope = {}

    def visit(node, name):
        for child in ast.iter_child_nodes(node):
            inner = name
            if isinstance(child, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                inner = f"{name}.{child.name}" if name else child.name
            scope[child] = inner
            visit(child, inner)
    visit(tree, "")
    return scope


def _docstrings(tree):
    found = set()
    for node in ast.walk(tree):
        if isinstance(node, (ast.Module, ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            body = node.body
            if body and isinstance(body[0], ast.Expr) and isinstance(body[0].value, ast.Constant) \
                    and isinstance(body[0].value.value, str):
                found.add(body[0])
    return found


def _negated(test):
    return ast.UnaryOp(op=ast.Not(), operand=test)


def _changes(node, docstrings, in_function):
    """(what, change) of every fault planted at node; change(node) plants it
    into a copy of the tree and returns the replacement of node or None when
    it changed node in place."""
    out = []
    if isinstance(node, ast.Compare) and len(node.ops) == 1 and type(node.ops[0]) in FLIPPED:
        flipped = FLIPPED[type(node.ops[0])]
        out.append((f"{type(node.ops[0]).__name__}->{flipped.__name__}",
                    lambda n, f=flipped: setattr(n, "ops", [f()])))
    if isinstance(node, ast.BoolOp):
        other = ast.Or if isinstance(node.op, ast.And) else ast.And
        out.append((f"{type(node.op).__name__}->{other.__name__}",
                    lambda n, o=other: setattr(n, "op", o())))
    if isinstance(node, ast.Constant) and type(node.value) in (int, float):
        for step in (1, -1):
            out.append((f"{node.value!r}->{node.value + step!r}",
                        lambda n, s=step: setattr(n, "value", n.value + s)))
    if isinstance(node, ast.Constant) and type(node.value) is bool:
        out.append((f"{node.value}->{not node.value}",
                    lambda n: setattr(n, "value", not n.value)))
    if isinstance(node, (ast.If, ast.While, ast.IfExp)):
        out.append(("negated", lambda n: setattr(n, "test", _negated(n.test))))
    if isinstance(node, ast.Return) and node.value is not None and \
            not (isinstance(node.value, ast.Constant) and node.value.value is None):
        out.append(("return None", lambda n: setattr(n, "value", None)))
    if in_function and isinstance(node, ast.stmt) and node not in docstrings and \
            not isinstance(node, (ast.FunctionDef, ast.ClassDef, ast.Pass, ast.Global,
                                  ast.Nonlocal)):
        out.append(("deleted", lambda n: ast.Pass()))
    return out


def _sites(tree, functions):
    """[(node, scope, what, change)] in a fixed order."""
    scope = _scopes(tree)
    docstrings = _docstrings(tree)
    in_functions = {inner for node in ast.walk(tree)
                    if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef))
                    for inner in ast.walk(node) if inner is not node}
    sites = []
    for node in ast.walk(tree):
        name = scope.get(node, "")
        if functions is not None and not any(name == f or name.startswith(f + ".")
                                             for f in functions):
            continue
        for what, change in _changes(node, docstrings, node in in_functions):
            sites.append((node, name or "<module>", what, change))
    return sites


def _replace(tree, old, new):
    for parent in ast.walk(tree):
        for field, value in ast.iter_fields(parent):
            if isinstance(value, list) and old in value:
                value[value.index(old)] = new
                return
            if value is old:
                setattr(parent, field, new)
                return


def mutants(name, functions):
    """[(mutant id, line, mutated source)] of one tool file."""
    source = _original(name)
    tree = ast.parse(source)
    count = len(_sites(tree, functions))
    made, seen = [], {}
    for k in range(count):
        tree = ast.parse(source)
        node, scope, what, change = _sites(tree, functions)[k]
        text = ast.get_source_segment(source, node) or type(node).__name__
        text = " ".join(text.split())
        if len(text) > 60:
            text = text[:57] + "..."
        replacement = change(node)
        if replacement is not None:
            _replace(tree, node, replacement)
        ast.fix_missing_locations(tree)
        try:
            mutated = ast.unparse(tree)
        except (AttributeError, ValueError):
            continue
        mutant = f"{name}:{scope}: {what}: {text}"
        seen[mutant] = seen.get(mutant, 0) + 1
        if seen[mutant] > 1:
            mutant += f" #{seen[mutant]}"
        made.append((mutant, node.lineno, mutated))
    return made


def _original(name):
    with open(os.path.join(TOOLS, name)) as f:
        return f.read()


def _digest(*texts):
    h = hashlib.sha256()
    for text in texts:
        h.update(text.encode() + b"\0")
    return h.hexdigest()


def _sources_digest():
    """The tools' and tests' sources a verdict on a mutant depends on."""
    parts = []
    for folder in (TOOLS, os.path.join(ROOT, "tests")):
        for base, dirs, files in os.walk(folder):
            dirs[:] = sorted(d for d in dirs if d != "__pycache__")
            for f in sorted(files):
                if f.endswith((".py", ".txt")):
                    with open(os.path.join(base, f), encoding="utf-8", errors="replace") as h:
                        parts.append(os.path.relpath(os.path.join(base, f), ROOT) + h.read())
    return _digest(*parts)


class Workers:
    """Copies of the tree, one per worker, each with a build folder of its
    own that links the real programs and copies the generated tests, so a
    mutant never writes into the real tree or build."""

    def __init__(self, build, jobs, scratch):
        self.free = []
        self.lock = threading.Lock()
        for k in range(jobs):
            tree = os.path.join(scratch, f"tree{k}")
            shutil.copytree(ROOT, tree, symlinks=True, ignore=shutil.ignore_patterns(
                ".git", "build", "__pycache__", os.path.basename(scratch)))
            shadow = os.path.join(scratch, f"build{k}")
            os.makedirs(shadow)
            for entry in os.listdir(build):
                path = os.path.join(build, entry)
                if entry == "package":
                    shutil.copytree(path, os.path.join(shadow, entry), symlinks=True)
                elif entry in ("bin", "tools", "single", "floors") or entry.endswith(".cmake"):
                    os.symlink(path, os.path.join(shadow, entry))
            self.free.append((tree, shadow))

    def take(self):
        with self.lock:
            return self.free.pop()

    def give(self, worker):
        with self.lock:
            self.free.append(worker)


def _bounded():
    resource.setrlimit(resource.RLIMIT_AS, (TEST_MEMORY, TEST_MEMORY))


def killed_by(worker, name, mutated, commands):
    """The first test command that fails against the mutant, or None."""
    tree, shadow = worker
    path = os.path.join(tree, "tools", name)
    with open(path) as f:
        original = f.read()
    env = dict(os.environ, BUILD_DIR=shadow, JOBS="1", PYTHONDONTWRITEBYTECODE="1")
    try:
        with open(path, "w") as f:
            f.write(mutated)
        for command in commands:
            # Its own session, so that a test and everything it started end
            # together when the clock runs out.
            test = subprocess.Popen([sys.executable, os.path.join(tree, "tests", command[0])]
                                    + command[1:], cwd=tree, env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, start_new_session=True,
                                    preexec_fn=_bounded)
            try:
                status = test.wait(timeout=TEST_TIMEOUT)
            except subprocess.TimeoutExpired:
                os.killpg(test.pid, signal.SIGKILL)
                test.wait()
                return " ".join(command) + " (timed out)"
            if status != 0:
                return " ".join(command)
        return None
    finally:
        with open(path, "w") as f:
            f.write(original)


def render(results, equivalent):
    """The Markdown report: kill rate per file and overall, each survivor."""
    lines = ["# Mutants of the tools", ""]
    rows = []
    total = {"made": 0, "killed": 0, "equivalent": 0}
    for name in sorted({r["file"] for r in results}):
        mine = [r for r in results if r["file"] == name]
        killed = sum(1 for r in mine if r["killed_by"])
        same = sum(1 for r in mine if not r["killed_by"] and r["mutant"] in equivalent)
        total["made"] += len(mine)
        total["killed"] += killed
        total["equivalent"] += same
        rows.append((name, len(mine), killed, same))
    lines += ["| tool file | mutants | killed | equivalent | survived | kill rate |",
              "|---|---|---|---|---|---|"]

    def rate(made, killed, same):
        return f"{100 * killed / (made - same):.1f}%" if made > same else "-"
    for name, made, killed, same in rows + [("all", total["made"], total["killed"],
                                             total["equivalent"])]:
        lines.append(f"| {name} | {made} | {killed} | {same} | {made - killed - same} | "
                     f"{rate(made, killed, same)} |")
    lines += ["", "The kill rate counts the mutants not recorded as equivalent.", ""]
    survivors = [r for r in results if not r["killed_by"] and r["mutant"] not in equivalent]
    lines += [f"## Survivors ({len(survivors)})", ""]
    lines += [f"- line {r['line']}: `{r['mutant']}`" for r in survivors] or ["none"]
    same = [r for r in results if not r["killed_by"] and r["mutant"] in equivalent]
    lines += ["", f"## Equivalent ({len(same)})", ""]
    lines += [f"- `{r['mutant']}`: {equivalent[r['mutant']]}" for r in same] or ["none"]
    stale = sorted(set(equivalent) - {r["mutant"] for r in results if not r["killed_by"]})
    if stale:
        lines += ["", "## Recorded as equivalent but killed or no longer made", ""]
        lines += [f"- `{m}`" for m in stale]
    return "\n".join(lines) + "\n", survivors


def save(path, cache):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "w") as f:
        json.dump(cache, f)
    os.replace(path + ".tmp", path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    cli.add_build(parser)
    cli.add_jobs(parser)
    parser.add_argument("--markdown", help="default BUILD/mutants-tools.md")
    parser.add_argument("--file", action="append", default=[],
                        help="only this tool file of the plan (below tools/)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    markdown = args.markdown or os.path.join(build, "mutants-tools.md")
    try:
        plan = read_plan()
        equivalent = read_equivalent()
    except PlanError as e:
        print(f"error: {e}", file=sys.stderr)
        return 2
    plan = [entry for entry in plan if not args.file or entry[0] in args.file]
    cache_path = os.path.join(build, "cache", "mutants-tools.json")
    cache = {}
    if os.path.exists(cache_path):
        try:
            with open(cache_path) as f:
                cache = json.load(f)
        except ValueError:
            cache = {}
    sources = _sources_digest()
    todo, results = [], []
    for name, functions, commands in plan:
        for mutant, line, mutated in mutants(name, functions):
            key = _digest(sources, mutated, json.dumps(commands))
            record = {"file": name, "mutant": mutant, "line": line}
            if key in cache:
                record["killed_by"] = cache[key]
            else:
                todo.append((record, key, name, mutated, commands))
            results.append(record)
    print(f"{len(results)} mutants of {len(plan)} tool files, {len(results) - len(todo)} "
          f"from the cache")
    if todo:
        with tempfile.TemporaryDirectory(prefix="mutants-tools.") as scratch:
            workers = Workers(build, max(1, args.jobs), scratch)

            def one(item):
                record, key, name, mutated, commands = item
                worker = workers.take()
                try:
                    return item, killed_by(worker, name, mutated, commands)
                finally:
                    workers.give(worker)
            with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
                # The tests must pass on the tools as they are, or every
                # mutant would count as killed.
                entries = [(name, commands) for name, _, commands in plan
                           if any(item[2] == name for item in todo)]
                failing = [(name, failed) for (name, _), failed in zip(entries, pool.map(
                    lambda entry: one((None, None, entry[0], _original(entry[0]), entry[1]))[1],
                    entries)) if failed]
                if failing:
                    for name, failed in failing:
                        print(f"error: {failed} fails on the unmutated {name}", file=sys.stderr)
                    return 2
                for done, (item, verdict) in enumerate(pool.map(one, todo), 1):
                    item[0]["killed_by"] = verdict
                    cache[item[1]] = verdict
                    if done % 20 == 0 or done == len(todo):
                        print(f"  {done}/{len(todo)} mutants judged", flush=True)
                        save(cache_path, cache)
    text, survivors = render(results, equivalent)
    os.makedirs(os.path.dirname(os.path.abspath(markdown)), exist_ok=True)
    with open(markdown, "w") as f:
        f.write(text)
    print(text.split("\n## Survivors")[0].split("\n", 2)[2].strip())
    for r in survivors:
        print(f"survivor: {r['mutant']} (line {r['line']})")
    print(f"written to {markdown}")
    return 1 if survivors else 0


if __name__ == "__main__":
    sys.exit(main())
