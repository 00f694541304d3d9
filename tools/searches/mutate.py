#!/usr/bin/python3
"""Mutation testing: how many single-line mutants of a program the test set
tells apart from the program itself.

  mutate.py [--program NAME ...] [--problem P ...] [--scope own|project|all]
            [--families token|statement|all] [--append] [--jobs N]
            [--build DIR] [--package DIR] [--markdown FILE]

The reference is tools/searches/README.md (Mutation testing)."""
import argparse
import concurrent.futures
import fcntl
import hashlib
import json
import math
import os
import queue
import re
import subprocess
import sys
import tempfile
import threading
import time

import cli
from cluster import content, judging
from sandbox import judge
from model import hooks
from matrix import killmatrix
from searches import mutate_operators as operators
from model import package
from model.digests import file_digest
from model.verdict import Verdict
from prepare import prepare
from searches import shrink
from sources import single
from searches import stress

ROOT = cli.ROOT
COMPILE = ["g++", "-std=c++17", "-O2", "-DNDEBUG", "-pthread"]

def search_modes(p):
    """(mode, sizes) of every search on a problem, its stress mode first,
    then the generator modes its hooks' SEARCH_MODES add, each with its
    sizes (the stress size argument's values; None: the problem's stress
    sizes; "from 2": those from 2), smallest first."""
    modes = [(p.stress_mode, p.stress_sizes)]
    for mode, sizes in hooks.get(p, "SEARCH_MODES", []):
        if sizes is None:
            sizes = p.stress_sizes
        elif sizes == "from 2":
            sizes = [s for s in p.stress_sizes if s >= 2]
        modes.append((mode, sizes))
    return modes


DEFAULT_SEEDS = 10  # seeds a size, where the hooks' SEARCH_SEEDS do not say


def seeds(p):
    return hooks.get(p, "SEARCH_SEEDS", DEFAULT_SEEDS)


SHRINK_SECONDS = 60  # shrinking time of one counterexample
VERSION = 3          # of the search, in its cache key


# ---------------------------------------------------------------- mutants

TOKEN = re.compile(r"""
    (?P<space>\s+)
  | (?P<comment>//.*)
  | (?P<block>/\*)
  | (?P<string>"(?:[^"\\]|\\.)*")
  | (?P<char>'(?:[^'\\]|\\.)+')
  | (?P<number>(?:0[xX][0-9a-fA-F']+|[0-9][0-9']*)(?:\.[0-9]*)?(?:[eE][+-]?[0-9]+)?[uUlLfF]*)
  | (?P<name>[A-Za-z_][A-Za-z_0-9]*)
  | (?P<op><<=|>>=|<=>|->|\+\+|--|<<|>>|<=|>=|==|!=|&&|\|\||::|[-+*/%&|^!~<>=?:;,.(){}\[\]])
  | (?P<other>.)
""", re.X)

# Names followed by a template argument list, whose angle brackets are not
# comparisons.
TEMPLATES = {"vector", "pair", "set", "map", "multiset", "multimap", "array", "tuple",
             "deque", "queue", "priority_queue", "stack", "unordered_map", "unordered_set",
             "function", "numeric_limits", "template", "greater", "less", "bitset",
             "optional", "basic_string", "static_cast", "reinterpret_cast", "const_cast",
             "dynamic_cast", "make_pair", "max", "min", "swap", "class", "typename"}
RELATIONAL = {"<": ["<=", ">"], "<=": ["<", ">="], ">": [">=", "<"], ">=": [">", "<="],
              "==": ["!="], "!=": ["=="]}
NARROWER = {"int": "short", "long": "int", "size_t": "unsigned", "ll": "int", "ull": "unsigned",
            "int64_t": "int32_t", "uint64_t": "uint32_t", "unsigned": "unsigned short"}
OUTPUT_CALLS = {"printf", "puts", "putchar", "cout", "fputs", "putc", "fputc", "write"}


def tokens(code, in_block):
    """(kind, text, start) of the code of one line, without comments, and
    whether a block comment is still open at its end."""
    out = []
    i = 0
    while i < len(code):
        if in_block:
            end = code.find("*/", i)
            if end < 0:
                return out, True
            i = end + 2
            in_block = False
            continue
        m = TOKEN.match(code, i)
        kind = m.lastgroup
        if kind == "block":
            in_block = True
        elif kind == "comment":
            break
        elif kind != "space":
            out.append((kind, m.group(), m.start()))
        i = m.end()
    return out, in_block


def template_brackets(toks):
    """Indices of the tokens that are angle brackets of template arguments."""
    marked = set()
    i = 0
    while i < len(toks):
        kind, text, _ = toks[i]
        if text == "<" and i > 0 and toks[i - 1][1] in TEMPLATES:
            depth, j, opened = 0, i, []
            while j < len(toks):
                t = toks[j][1]
                if t == "<":
                    depth += 1
                    opened.append(j)
                elif t in (">", ">>"):
                    depth -= len(t)
                    opened.append(j)
                    if depth <= 0:
                        break
                elif t in (";", "{", "}") or (t in ("&&", "||") and depth):
                    opened = []
                    break
                j += 1
            if opened and depth <= 0:
                marked.update(opened)
                i = j
        i += 1
    return marked


def line_mutants(line, toks):
    """(operator, mutated line) for every mutation of one line, in the order
    of their places on it."""
    out = []

    def replace_span(start, end, text, operator):
        out.append((operator, line[:start] + text + line[end:]))

    brackets = template_brackets(toks)
    names = [t[1] for t in toks]
    outputs = any(n in OUTPUT_CALLS for n in names) and "cerr" not in names and \
        "stderr" not in names
    for i, (kind, text, start) in enumerate(toks):
        end = start + len(text)
        before = toks[i - 1][1] if i else ""
        after = toks[i + 1][1] if i + 1 < len(toks) else ""
        if kind == "op" and text in RELATIONAL and i not in brackets:
            for r in RELATIONAL[text]:
                replace_span(start, end, r, "relational")
        elif kind == "op" and text in ("&&", "||"):
            replace_span(start, end, "||" if text == "&&" else "&&", "logical")
        elif kind == "number" and re.fullmatch(r"[0-9]+[uUlL]*", text):
            digits = re.match(r"[0-9]+", text).group()
            suffix = text[len(digits):]
            value = int(digits)
            replace_span(start, end, str(value + 1) + suffix, "constant")
            if value > 0:
                replace_span(start, end, str(value - 1) + suffix, "constant")
            elif line[start - 1:start] not in ("-", "+"):
                replace_span(start, end, "-1" + suffix, "constant")
        elif kind == "name" and text in NARROWER:
            if text == "main" or after in ("main", ";") or before == "using":
                continue  # main must return int; "typedef ... ll;" declares the name
            if text == "long" and after == "long":
                stop = toks[i + 1][2] + 4
                if before == "unsigned":
                    continue  # narrowed with its "unsigned" below
                replace_span(start, stop, "int", "type")
            elif text == "long" and before == "long":
                continue
            elif text == "unsigned" and after == "long" and \
                    i + 2 < len(toks) and toks[i + 2][1] == "long":
                replace_span(start, toks[i + 2][2] + 4, "unsigned", "type")
            elif text == "unsigned" and after in ("short", "char", "int", "long"):
                continue
            elif text == "int" and before in ("unsigned", "long", "short"):
                continue
            else:
                replace_span(start, end, NARROWER[text], "type")
        elif kind == "name" and text == "assert" and after == "(":
            close = operators.matching(toks, i + 1, "(", ")")
            if close is not None:
                replace_span(start, toks[close][2] + 1, "((void)0)", "assert")
        elif outputs and kind == "string":
            body = text[1:-1]
            for m in re.finditer(r"\\n| ", body):
                s, e = start + 1 + m.start(), start + 1 + m.end()
                for r in (["", " "] if m.group() == "\\n" else ["", "\\n"]):
                    replace_span(s, e, r, "output")
        elif outputs and kind == "char" and text in ("' '", "'\\n'"):
            replace_span(start, end, "'\\n'" if text == "' '" else "' '", "output")
        elif outputs and kind == "name" and text == "endl":
            replace_span(start, end, "' '", "output")
    return out


def mutants(text, own, families="all"):
    """Mutants of a one-file source: (line index, operator, old line, new
    line; a swap's old and new are two lines), on the lines own(index)
    accepts, in line order. families: "token" (the operators above),
    "statement" (mutate_operators') or "all"."""
    lines = text.splitlines(keepends=True)
    out, seen = [], {text}
    in_block = False
    code = []       # (index, line, tokens) of the lines that are code
    for k, raw in enumerate(lines):
        line = raw.rstrip("\n")
        toks, in_block_next = tokens(line, in_block)
        preprocessor = not in_block and line.lstrip().startswith("#")
        in_block = in_block_next
        if not preprocessor and toks:
            code.append((k, line, toks))
    variables = []  # (line index, name, type) declared so far
    types = operators.declared_types(toks for _, _, toks in code)
    for n, (k, line, toks) in enumerate(code):
        found = []
        if own(k):
            found = line_mutants(line, toks) if families in ("all", "token") else []
            if families in ("all", "statement"):
                found += operators.line_mutants(line, toks, variables, False, types)
                if n + 1 < len(code) and code[n + 1][0] == k + 1 and own(k + 1) and \
                        (n == 0 or operators.ends_statement(code[n - 1][2])):
                    swapped = operators.swap_mutant(line, toks, code[n + 1][1], code[n + 1][2],
                                                    types)
                    if swapped is not None:
                        found.append(("swap", swapped))
        variables += operators.declared_variables(toks, k, types)
        for operator, new in found:
            old = line if operator != "swap" else line + "\n" + code[n + 1][1]
            mutated = apply(lines, k, old, new)
            if mutated in seen:
                continue
            seen.add(mutated)
            out.append((k, operator, old, new))
    return out


def apply(lines, k, old, new):
    """The source with old (line k, or lines k and k+1 for a swap) replaced
    by new."""
    span = old.count("\n") + 1
    ending = lines[k + span - 1][len(old.split("\n")[-1]):]
    return "".join(lines[:k]) + new + ending + "".join(lines[k + span:])


# ---------------------------------------------------------------- running

digest = killmatrix.digest


class Cache:
    """JSON results under <build>/mutants/cache/, one file a key."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)

    def path(self, kind, key):
        return os.path.join(self.folder, f"{kind}-{key[:32]}.json")

    def get(self, kind, key):
        try:
            with open(self.path(kind, key)) as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def put(self, kind, key, value):
        path = self.path(kind, key)
        with open(path + ".tmp", "w") as f:
            json.dump(value, f)
        os.replace(path + ".tmp", path)


def build_key(source_text):
    """The key of a compiled source: the compile command and the source."""
    return digest(" ".join(COMPILE), source_text)


_locks = {}                  # build key -> the lock of its compile in this process
_locks_lock = threading.Lock()


def compiled(source_text, folder):
    """The path of source_text compiled into folder under its key, or None
    when it does not compile. Compiled once: a compile of the same source by
    another process of this machine (locked on a byte of folder/.lock) or
    thread is waited for."""
    key = build_key(source_text)
    binary = os.path.join(folder, key[:32])
    if os.path.exists(binary):
        content.used(binary)
        return binary
    os.makedirs(folder, exist_ok=True)
    with _locks_lock:
        mine = _locks.setdefault(key, threading.Lock())
    offset = int(key[:8], 16)
    with mine, open(os.path.join(folder, ".lock"), "a") as lock:
        fcntl.lockf(lock, fcntl.LOCK_EX, 1, offset)
        try:
            if os.path.exists(binary):
                return binary
            temp = f"{binary}.{os.getpid()}.tmp"
            with tempfile.TemporaryDirectory(prefix="mutant.") as work:
                with open(os.path.join(work, "mutant.cpp"), "w") as f:
                    f.write(source_text)
                # Named from its folder, the source is the same file name in
                # the binary's messages (a failed assert's) wherever it was
                # compiled.
                done = subprocess.run(COMPILE + ["mutant.cpp", "-o", temp], cwd=work,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if done.returncode != 0:
                if os.path.exists(temp):
                    os.remove(temp)
                return None
            os.replace(temp, binary)
            return binary
        finally:
            fcntl.lockf(lock, fcntl.LOCK_UN, 1, offset)


def judge_mutant(p, source_text, folder, tests, checker, seconds=math.inf):
    """A program's source (a mutant or the unmutated one) compiled where the
    judging runs (into folder here, the store on a cluster's worker) and
    judged on tests in order, until they took seconds: [verdict, message]
    of each test judged, or None when it does not compile."""
    binary = compiled(source_text, content.folder("mutants", folder))
    if binary is None:
        return None
    judged, start = [], time.monotonic()
    for t in tests:
        if judged and time.monotonic() - start > seconds:
            break
        run = judge_test(p, binary, t, checker)
        judged.append([run.verdict, run.message[:200]])
    return judged


class MutantComparison(stress.Comparison):
    """The mutant against the unmutated program, both given as their
    sources: they agree when both end well with outputs the checker accepts
    against each other, or when both end with the same failing verdict.
    Made where the judging runs a search (search_task): each test is made,
    compiled for and judged there, one at a time (the search's threads take
    turns), so that a search keeps one worker busy."""

    def __init__(self, p, original, mutant, folder):
        super().__init__(p, "mutant", "original")
        self.original = original
        self.mutant = mutant
        self.folder = folder
        self.turn = threading.Lock()

    def generated_differ(self, args):
        with self.turn:
            return mutant_generated_differ(self.p, self.original, self.mutant, self.folder,
                                           list(args))

    def valid(self, data):
        # differ validates a test before it says the two differ on it.
        return True

    def differ(self, data):
        if data is None:
            return None
        with self.turn:
            return mutant_differ(self.p, self.original, self.mutant, self.folder, data)


# In each judging process or worker, shared by the searches of every mutant
# it judges: the generated tests, None where the generator refuses the
# arguments (a mode's smallest sizes may be outside what it takes), and the
# unmutated program's runs on them.
GENERATED = {}
ORIGINAL_RUNS = {}


def mutant_generated_differ(p, original, mutant, folder, args):
    """MutantComparison.generated_differ, where the judging runs it: (the
    test the generator makes of args, where the two differ on it, else
    None; the difference)."""
    key = (p.name, tuple(args))
    if key not in GENERATED:
        try:
            GENERATED[key] = stress.generate(p, args)
        except package.PackageError:
            GENERATED[key] = None
    data = GENERATED[key]
    difference = None if data is None else mutant_differ(p, original, mutant, folder, data)
    return (data if difference else None), difference


def mutant_differ(p, original_text, mutant_text, folder, data):
    """MutantComparison.differ, where the judging runs it."""
    binaries = content.folder("mutants", folder)
    original, mutant = compiled(original_text, binaries), compiled(mutant_text, binaries)
    if original is None or mutant is None:
        raise RuntimeError("a mutant that compiled before does not compile where it is "
                           "searched")
    with tempfile.TemporaryDirectory(prefix="mutant.") as work:
        test = os.path.join(work, "test.in")
        with open(test, "wb") as f:
            f.write(data)
        key = (original, hashlib.sha256(data).digest())
        if key not in ORIGINAL_RUNS:
            ORIGINAL_RUNS[key] = steady(judge.execute, original, p.name, test, p.limits)
        ref = ORIGINAL_RUNS[key]
        run = steady(judge.execute, mutant, p.name, test, p.limits)
        if ref.verdict != Verdict.OK or run.verdict != Verdict.OK:
            if ref.verdict == run.verdict:
                return None
            difference = ref, run, f"original {ref.verdict}, mutant {run.verdict} " \
                f"{run.message}"
        elif run.output == ref.output:
            return None
        else:
            answer = os.path.join(work, "test.ans")
            with open(answer, "wb") as f:
                f.write(ref.output)
            ok, message = judge.check(p.checker, test, run.output, answer)
            if ok:
                return None
            difference = ref, run, message
    # Only a test of the problem counts (a generator may go beyond it).
    return difference if stress.Comparison(p, "mutant", "original").valid(data) else None


def search_task(p, original, mutant, folder, jobs, budget):
    """A survivor's search as one task, where the judging runs it: search()
    of the two sources. Its tests go in batches of jobs as they would on
    jobs workers (what it finds depends on the batches), judged one by one."""
    return search(p, original, mutant, folder, jobs, budget)


def search(p, original, mutant, folder, jobs, budget):
    """A counterexample {data, invocation, message, size} found by the
    stress search and shrunk, or {tests, seconds} spent without one, of the
    mutant's and the unmutated program's sources."""
    cmp = MutantComparison(p, original, mutant, folder)
    spent, start = 0, time.monotonic()
    for mode, sizes in search_modes(p):
        tries, seconds = budget
        found, coverage = stress.search(cmp, mode, sizes, seeds(p), tries,
                                        time.monotonic() + seconds, jobs, lambda text: None)
        spent += sum(coverage.seeds.values())
        if found:
            invocation, original_data, difference = found
            data, difference = shrink.shrink(p, original_data, difference, cmp, jobs,
                                             deadline=time.monotonic() + SHRINK_SECONDS)
            return {"invocation": invocation, "generated": original_data.decode(),
                    "data": data.decode(), "message": difference[2],
                    "size": shrink.size(p, data)}
    return {"tests": spent, "seconds": round(time.monotonic() - start, 1)}


def search_key(p):
    """What a search result depends on besides the mutant: the generator,
    validator and checker, the modes and the budget."""
    return digest(VERSION, file_digest(p.tool("generator")), file_digest(p.tool("validator")),
                  file_digest(p.checker),
                  json.dumps(search_modes(p)), seeds(p), SHRINK_SECONDS,
                  p.limits.cpu, p.limits.memory_mb)


# The platform layer (the stack the programs run on) is no part of any
# program's algorithm: its lines are mutated only with --scope all.
PLATFORM = os.path.join(ROOT, "common")


def own_lines(source, include_dirs, text, scope):
    """Which lines of the one-file source text to mutate. scope: "own" (the
    source's own lines), "project" (those and the project's headers it
    includes, the platform layer aside) or "all" (every inlined line)."""
    origins = []
    expanded = single.expand(source, include_dirs, origins=origins)
    if expanded != text:
        raise package.PackageError(f"{source}: the one-file source is out of date "
                                   f"(run make build)")
    own = os.path.realpath(source)
    platform = os.path.realpath(PLATFORM) + os.sep
    if scope == "all":
        return (lambda k: True), origins
    if scope == "own":
        return (lambda k: origins[k][0] == own), origins
    return (lambda k: not origins[k][0].startswith(platform)), origins


def steady(run, *args):
    """run(*args), made again when the judge loses a control group or its
    folder under it (seen on a machine shared with other judges), at most
    twice more."""
    for attempt in range(3):
        try:
            return run(*args)
        except (OSError, RuntimeError):
            if attempt == 2:
                raise


def judge_test(p, binary, t, checker):
    """A program judged on a test of the problem, where the judging runs it."""
    return steady(judge.judge, binary, p.name, p.input_path(t), p.answer_path(t), checker,
                  p.limits)


def shown_lines(text):
    """A mutated line, or the two of a swap, on one line of the report."""
    return " ⏎ ".join(part.strip() for part in text.split("\n"))


def family(operator):
    """"token" for the operators of this file, "statement" for those of
    mutate_operators."""
    return "statement" if operator in STATEMENT_OPERATORS else "token"


STATEMENT_OPERATORS = {"delete", "swap", "variable", "index", "loop", "arithmetic", "break",
                       "minmax", "declaration", "initial"}


def mutate_program(p, program, source, jobs, cache, scope, budget, log, families="all"):
    """Builds and judges every mutant of program (source: its file);
    returns its record."""
    one_file = os.path.join(p.build, "single", p.name, program + ".cpp")
    if os.path.realpath(os.path.dirname(source)) == os.path.join(ROOT, p.name):
        # A deliverable: its one-file source as the build wrote it.
        if not os.path.exists(one_file):
            raise package.PackageError(f"no one-file source {one_file} (run make build)")
        with open(one_file) as f:
            text = f.read()
    else:
        text = single.expand(source)
    own, origins = own_lines(source, [], text, scope)
    found = mutants(text, own, families)
    lines = text.splitlines(keepends=True)
    bin_dir = os.path.join(p.build, "mutants", "bin")
    os.makedirs(bin_dir, exist_ok=True)
    checker = p.checker
    keys = killmatrix.test_keys(p, checker)
    content_keys = killmatrix.content_keys(p)
    texts = [text] + [apply(lines, k, old, new) for k, _, old, new in found]
    # Every program is compiled and judged where the judging runs it, the
    # unmutated one first; each row is cached as it is complete.
    rows = [None] * len(texts)
    needed = []  # (index, its cached verdicts, the tests it misses)
    for i, source_text in enumerate(texts):
        built = cache.get("build", build_key(source_text))
        known = cache.get("row", digest(source_text, " ".join(COMPILE))) or {}
        missing = [(t, k) for t, k in zip(p.tests, keys) if k not in known]
        if built is not None and (not built["ok"] or not missing):
            rows[i] = [known[k] for k in keys] if built["ok"] else None
        else:
            needed.append((i, known, missing))
    judged_by = judging.current()

    def judged(i, known, missing, got):
        cache.put("build", build_key(texts[i]), {"ok": got is not None})
        if got is not None:
            known.update((k, verdict) for (_, k), verdict in zip(missing, got))
            cache.put("row", digest(texts[i], " ".join(COMPILE)), known)
            rows[i] = [known[k] for k in keys]

    def judge_rows(entries):
        """The rows of entries judged: each program's tests in one task
        until they took the time limit (a mutant that runs into it on many
        tests), the rest then a test a task, ahead of the other programs."""
        done = queue.Queue()

        def submit(entry, at=None):
            tests = [t for t, _ in entry[2]] if at is None else [entry[2][at][0]]
            future = judged_by.submit(judge_mutant, p, texts[entry[0]], bin_dir, tests, checker,
                                      p.limits.cpu if at is None else math.inf,
                                      cost=1 if at is None else 2)
            future.add_done_callback(lambda f: done.put((f, entry, at)))

        def first(entry):
            if judged_by.here:
                # Judged on this machine: compiled here first, in a thread
                # of this process beside the judging processes (as the build
                # compiles), which then find the binary made.
                compiled(texts[entry[0]], bin_dir)
            submit(entry)

        verdicts, left = {}, {}
        with concurrent.futures.ThreadPoolExecutor(jobs if judged_by.here else 1) as pool:
            for _ in pool.map(first, entries):
                pass
        waiting = len(entries)
        while waiting:
            future, entry, at = done.get()
            i, known, missing = entry
            got = future.result()
            if at is None and got is not None and len(got) < len(missing):
                verdicts[i] = got + [None] * (len(missing) - len(got))
                left[i] = len(missing) - len(got)
                for n in range(len(got), len(missing)):
                    submit(entry, n)
                continue
            if at is not None:
                verdicts[i][at] = got[0]
                left[i] -= 1
                if left[i]:
                    continue
                got = verdicts[i]
            judged(*entry, got)
            waiting -= 1

    if needed and needed[0][0] == 0:
        judge_rows([needed.pop(0)])
    if rows[0] is None:
        raise package.PackageError(f"{program}: the unmutated one-file source does not compile")
    reference = rows[0]
    log(f"{program}: {len(found)} mutants")
    judge_rows(needed)

    def record_of(m, mutated, got):
        k, operator, old, new = m
        path, number = origins[k]
        shown = os.path.relpath(path, ROOT)
        binary = None if got is None else os.path.join(bin_dir, build_key(mutated)[:32])
        record = {"line": number, "file": os.path.basename(path) if shown.startswith("..")
                  else shown, "operator": operator, "family": family(operator),
                  "own": path == os.path.realpath(source),
                  "old": shown_lines(old), "new": shown_lines(new), "binary": binary}
        if got is None:
            record["status"] = "not compiled"
            return record
        kills = [t for t, a, b in zip(p.tests, got, reference) if a[0] != b[0]]
        result = {"killed": bool(kills), "kills": [t.name for t in kills],
                  "kill_tests": [content_keys[t.number - 1] for t in kills],
                  "judged_tests": content_keys}
        if kills:
            t = kills[0]
            result.update(test=t.name, source=t.source, verdict=got[t.number - 1][0],
                          message=got[t.number - 1][1])
        record.update(result)
        record["status"] = "killed" if result["killed"] else "passed"
        record["key"] = digest(mutated)
        return record

    records = [record_of(m, mutated, got) for m, mutated, got in zip(found, texts[1:], rows[1:])]
    passed = [(r, mutated) for r, mutated in zip(records, texts[1:]) if r["status"] == "passed"]
    if passed:
        log(f"{program}: {len(passed)} mutants pass the test set; searching them")
    skey = search_key(p)
    unknown = []
    for r, mutated in passed:
        r["search"] = cache.get("search", digest(r["key"], skey, budget))
        if r["search"] is None:
            unknown.append((r, mutated))
    if unknown:
        # Every search a task, as many at once as there are workers; each
        # result cached as it comes.
        original = judged_by.share(text)
        futures = {judged_by.submit(search_task, p, original, mutated, bin_dir, jobs, budget): r
                   for r, mutated in unknown}
        for future in concurrent.futures.as_completed(futures):
            r = futures[future]
            r["search"] = future.result()
            cache.put("search", digest(r["key"], skey, budget), r["search"])
    for r, _ in passed:
        r["status"] = "survived" if "data" in r["search"] else "likely equivalent"
    return {"problem": p.name, "program": program, "mutants": records,
            "checker": file_digest(checker)}


# ---------------------------------------------------------------- report

def counts(records):
    made = len(records)
    built = sum(r["status"] != "not compiled" for r in records)
    killed = sum(r["status"] == "killed" for r in records)
    survived = sum(r["status"] == "survived" for r in records)
    equivalent = sum(r["status"] == "likely equivalent" for r in records)
    return made, built, killed, survived, equivalent


def rate(killed, survived):
    return f"{100 * killed / (killed + survived):.1f}%" if killed + survived else "-"


def diff_line(r):
    return f"`{r['file']}:{r['line']}` ({r['operator']}): `{r['old']}` → `{r['new']}`"


# Why a mutant the search cannot tell apart is taken for equivalent, by its
# operator: what such a change usually touches.
EQUIVALENT_REASONS = {
    "assert": "a guard that no valid input trips",
    "output": "a separator the checker ignores",
    "type": "a value the contract keeps within the narrower type",
    "declaration": "a value the contract keeps within the narrower type",
    "constant": "a bound or size one past what the contract reaches",
    "index": "a slot the valid inputs never tell apart (an array one longer, a spare entry)",
    "loop": "an iteration that changes nothing (an empty slot, a value already final)",
    "initial": "a value overwritten before it is read",
    "delete": "a statement whose effect is overwritten or never read",
    "swap": "two statements that touch different state",
    "variable": "a variable that holds the same value there",
    "break": "a loop that ends at the same place without it",
    "minmax": "operands whose order the contract fixes",
    "relational": "a comparison whose operands are never equal there (or never unequal)",
    "arithmetic": "an operand that is zero there",
    "logical": "conditions that agree on every valid input",
}


def summary_rows(results, former=False):
    """Per program: made, built, killed, survived, likely equivalent and the
    kill rate, of every mutant or (former) of those the former default made
    (the token operators on the program's own lines)."""
    rows, total = [], [0] * 5
    for res in results:
        records = [r for r in res["mutants"] if r.get("family", "token") == "token" and
                   r.get("own", True)] if former else res["mutants"]
        c = counts(records)
        total = [a + b for a, b in zip(total, c)]
        rows.append([res["problem"], res["program"]] + [str(x) for x in c] + [rate(c[2], c[3])])
    rows.append(["all", ""] + [str(x) for x in total] + [rate(total[2], total[3])])
    return rows


def markdown(results, after=None):
    """The report; after: the results once the survivors' counterexamples
    joined the plan (--append), shown beside the first."""
    header = ["problem", "program", "made", "built", "killed", "survived", "likely equivalent",
              "kill rate"]
    out = ["# Mutants", "",
           "Single-line mutants of each program (its own lines and the project's headers it "
           "includes, the platform layer aside), judged on its problem's test set. "
           "Killed: another verdict than the unmutated program's on some test. "
           "Survived: the same verdicts on every test, but the stress search finds a test "
           "that tells them apart. Likely equivalent: the search finds none in its budget. "
           "Kill rate: killed / (killed + survived).", "",
           package.table(header, summary_rows(results), True), "",
           "The token operators on each program's own lines alone (the former default):", "",
           package.table(header, summary_rows(results, True), True), ""]
    if after:
        before_rates = {r[1]: r[-1] for r in summary_rows(results)}
        former_rates = {r[1]: r[-1] for r in summary_rows(results, True)}
        rows = [[r[0], r[1], former_rates[r[1]], before_rates[r[1]], r[-1]]
                for r in summary_rows(after)]
        out += ["Kill rates before and after the survivors' counterexamples joined the plan:",
                "", package.table(["problem", "program", "former default, before",
                                   "every mutant, before", "every mutant, after"], rows, True),
                ""]
    for res in results:
        survivors = [r for r in res["mutants"] if r["status"] == "survived"]
        equivalent = [r for r in res["mutants"] if r["status"] == "likely equivalent"]
        if not survivors and not equivalent:
            continue
        out += [f"## {res['program']}", ""]
        if survivors:
            joined = " (each joined the plan, unless it held the test already)" if after else ""
            out += [f"Survivors, each with the smallest counterexample found{joined}:", ""]
            for r in survivors:
                s = r["search"]
                data = s["data"].strip()
                shown = data if len(data) <= 60 else data[:40] + f"... ({len(data)} bytes)"
                out.append(f"- {diff_line(r)}; {s['size']}: `{shown}`; {s['message']}")
            out.append("")
        if equivalent:
            out += ["Likely equivalent (no difference found by the search):", ""]
            for r in equivalent:
                s = r["search"]
                out.append(f"- {diff_line(r)}; {s['tests']} tests, {s['seconds']} s; "
                           f"usually {EQUIVALENT_REASONS.get(r['operator'], 'no difference')}")
            out.append("")
    return "\n".join(out)


def append(p, program, r, added):
    """Adds a survivor's counterexample to the plan unless the plan holds it
    or this run added it already (added: the tests' bytes)."""
    s = r["search"]
    invocation = s["invocation"]
    data = s["data"].encode()
    original = s["generated"].encode()
    known = stress.already_planned(p, invocation if data == original else None, data)
    if known:
        return f"already in the plan as test {known.name} ({known.source})"
    if data in added:
        return "added already for another mutant"
    added.add(data)
    found_by = f"mutate: {program} {r['file']}:{r['line']} `{r['old']}` -> `{r['new']}`"
    line = stress.append_to_plan(p, program + "_mutant", program, invocation, original, data,
                                 s["size"], found_by)
    return f"added to {os.path.relpath(os.path.join(p.root, 'tests.txt'), ROOT)}: {line}"


def default_programs(p):
    """The C++ programs expected OK on every test (the operators are C++'s)."""
    return [prog for prog in p.full_solutions()
            if os.path.exists(os.path.join(ROOT, p.name, prog + ".cpp"))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", action="append", default=[],
                        help="a program to mutate (default: the full solutions)")
    parser.add_argument("--problem", action="append", default=[])
    parser.add_argument("--source", help="mutate this source file as a program of the one "
                        "--problem given")
    parser.add_argument("--scope", choices=("own", "project", "all"), default="project",
                        help="the lines mutated: the program's own, those and the project's "
                        "headers it includes but the platform layer (the default), or all")
    parser.add_argument("--families", choices=("token", "statement", "all"), default="all",
                        help="the operator families (default: both)")
    parser.add_argument("--append", action="store_true",
                        help="add every survivor's counterexample to the test plan")
    parser.add_argument("--tries", type=int, default=400,
                        help="most tests the search generates a mode")
    parser.add_argument("--seconds", type=float, default=20,
                        help="time budget of the search a mode")
    cli.add_common(parser, "jobs", "build", "package")
    parser.add_argument("--markdown", help="the report (default: <build>/mutants.md)")
    args = parser.parse_args()
    if args.source and (len(args.problem) != 1 or args.program):
        parser.error("--source needs one --problem and no --program")
    build_dir = os.path.abspath(args.build)
    jobs = args.jobs or os.cpu_count() or 2
    try:
        judging.current(jobs)
    except judging.JudgingError as e:
        print(f"error: {e}")
        return 2
    budget = (args.tries, args.seconds)
    cache = Cache(os.path.join(build_dir, "mutants", "cache"))
    start = time.monotonic()
    results = []
    try:
        problems = [package.load(args.package, name, build_dir)
                    for name in package.chosen(args.package, args.problem)]
        chosen = []
        for p in problems:
            if args.source:
                name = os.path.splitext(os.path.basename(args.source))[0]
                chosen.append((p, name, os.path.abspath(args.source)))
                continue
            names = [prog for prog in args.program
                     if os.path.exists(os.path.join(ROOT, p.name, prog + ".cpp"))] \
                if args.program else default_programs(p)
            chosen += [(p, prog, os.path.join(ROOT, p.name, prog + ".cpp")) for prog in names]
        unknown = set(args.program) - {prog for _, prog, _ in chosen}
        if unknown:
            print(f"mutate: no program {', '.join(sorted(unknown))}")
            return 2
        prepared, added = set(), set()
        appended = set()
        for p, program, source in chosen:
            if p.name not in prepared:
                prepare.prepare(p, jobs)
                prepared.add(p.name)
            res = mutate_program(p, program, source, jobs, cache, args.scope, budget,
                                 lambda text: print(text, flush=True), args.families)
            c = counts(res["mutants"])
            print(f"{program}: made {c[0]}, built {c[1]}, killed {c[2]}, survived {c[3]}, "
                  f"likely equivalent {c[4]}, kill rate {rate(c[2], c[3])}", flush=True)
            results.append(res)
            if args.append:
                for r in res["mutants"]:
                    if r["status"] == "survived":
                        said = append(p, program, r, added)
                        print(f"{program}: {said}", flush=True)
                        if said.startswith("added to"):
                            appended.add(p.name)
        after = []
        if appended:
            # The plan grew: every mutant judged again on the new tests
            # alone (the rows of the others are cached).
            reloaded = {name: package.load(args.package, name, build_dir) for name in appended}
            for q in reloaded.values():
                prepare.prepare(q, jobs)
            for p, program, source in chosen:
                q = reloaded.get(p.name)
                res = mutate_program(q, program, source, jobs, cache, args.scope, budget,
                                     lambda text: None, args.families) if q else \
                    next(r for r in results if r["program"] == program)
                c = counts(res["mutants"])
                print(f"{program} with the tests added: killed {c[2]}, survived {c[3]}, "
                      f"kill rate {rate(c[2], c[3])}", flush=True)
                after.append(res)
    except package.PackageError as e:
        print(f"mutate: {e}")
        return 2
    killmatrix.write_mutants(os.path.join(build_dir, "mutants", "killmatrix.json"),
                             after or results)
    out = args.markdown or os.path.join(build_dir, "mutants.md")
    with open(out, "w") as f:
        f.write(markdown(results, after) + "\n")
    print(f"written to {out} ({time.monotonic() - start:.0f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
