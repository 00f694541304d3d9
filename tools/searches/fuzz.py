"""Fuzzes every program, every validator and the checker with AFL++ for a
bounded time, and writes a report.

    fuzz.py --build build --fuzz-build build/fuzz --seconds 240 --jobs 4

The reference is tools/searches/README.md (Fuzzing)."""
import argparse
import concurrent.futures
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from typing import List

import cli
from model import hooks
from model import package
from prepare import prepare

ROOT = cli.ROOT
SEED_BYTES = 4096   # seeds are the package's tests up to this size
SEEDS = 12          # at most this many per target
TIMEOUT_MS = 1000   # AFL's time limit per execution
SANITIZER_ERROR = re.compile(r"(ERROR: \w+Sanitizer: [\w-]+|runtime error: .*)")


@dataclass
class Target:
    name: str
    kind: str               # program, validator, checker
    problem: str
    command: List[str]      # as AFL runs it, @@ for the input file
    input_file: str = ""    # the file the program reads in its folder (-f)
    seeds: List[str] = field(default_factory=list)
    stats: dict = field(default_factory=dict)
    stops: int = 0          # failed assertions
    not_held: int = 0       # programs on input their problem does not hold them to
    unreproduced: int = 0
    hangs: int = 0
    findings: List[str] = field(default_factory=list)


def afl_env(extra=None):
    env = dict(os.environ)
    env.update({
        "AFL_NO_UI": "1", "AFL_SKIP_CPUFREQ": "1", "AFL_NO_AFFINITY": "1",
        "AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES": "1", "AFL_SKIP_CRASHES": "1",
        "AFL_FAST_CAL": "1", "AFL_QUIET": "1",
        "ASAN_OPTIONS": "abort_on_error=1:symbolize=0:detect_leaks=0",
        "UBSAN_OPTIONS": "halt_on_error=1:abort_on_error=1:print_stacktrace=1:symbolize=0",
    })
    env.update(extra or {})
    return env


def smallest(paths, count=SEEDS, limit=SEED_BYTES):
    """The smallest distinct files of paths, up to limit bytes each."""
    chosen, seen = [], set()
    for path in sorted(paths, key=lambda p: (os.path.getsize(p), p)):
        if os.path.getsize(path) > limit:
            break
        with open(path, "rb") as f:
            data = f.read()
        if data not in seen:
            seen.add(data)
            chosen.append(path)
        if len(chosen) == count:
            break
    return chosen


def targets_of(build, fuzz_build, jobs):
    targets, answers = [], []
    for name in package.problems():
        p = package.load(os.path.join(ROOT, "package"), name, build)
        prepare.prepare(p, jobs)
        tests = [p.input_path(t) for t in p.tests]
        answers += [p.answer_path(t) for t in p.tests]
        seeds = smallest(tests)
        fuzzed = package.load(os.path.join(ROOT, "package"), name, fuzz_build)
        # Python programs are run by the interpreter, which AFL++ cannot follow.
        for program in [prog for prog in fuzzed.built_programs()
                        if not fuzzed.binary(prog).endswith(".py")]:
            targets.append(Target(program, "program", name, [fuzzed.binary(program)],
                                  input_file=name + ".in", seeds=seeds))
        # The validator on the base contract and on each subtask's bounds.
        validator = os.path.join(fuzz_build, "package", name, "validator")
        targets.append(Target(name + "_validator", "validator", name, [validator], seeds=seeds))
        for group in p.groups[:-1]:
            targets.append(Target(f"{name}_validator_{group}", "validator", name,
                                  [validator, "--group", group], seeds=seeds))
    answer_seeds = smallest(answers)
    checker = os.path.join(fuzz_build, "tools", "checker")
    # The answer held fixed is the largest of the seeds: the fuzzed output
    # meets it token by token.
    fixed = answer_seeds[-1]
    targets.append(Target("checker", "checker", "", [checker, fixed, "@@", fixed],
                          seeds=answer_seeds))
    return targets


def fuzz(target, work, seconds):
    """One afl-fuzz run of target for seconds; fills target.stats."""
    base = os.path.join(work, target.name)
    shutil.rmtree(base, ignore_errors=True)
    seeds, run_dir = os.path.join(base, "seeds"), os.path.join(base, "run")
    os.makedirs(seeds)
    os.makedirs(run_dir)
    for k, path in enumerate(target.seeds):
        shutil.copy(path, os.path.join(seeds, f"seed{k:02d}"))
    command = ["afl-fuzz", "-i", seeds, "-o", os.path.join(base, "out"), "-m", "none",
               "-t", str(TIMEOUT_MS), "-V", str(seconds)]
    if target.input_file:
        command += ["-f", target.input_file]
    command += ["--"] + target.command
    with open(os.path.join(base, "afl.log"), "wb") as log:
        done = subprocess.run(command, cwd=run_dir, env=afl_env(), stdout=log,
                              stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                              timeout=seconds + 600)
    stats_path = os.path.join(base, "out", "default", "fuzzer_stats")
    if done.returncode != 0 or not os.path.exists(stats_path):
        with open(os.path.join(base, "afl.log"), errors="replace") as f:
            tail = f.read()[-2000:]
        raise RuntimeError(f"afl-fuzz failed on {target.name} ({done.returncode}):\n{tail}")
    with open(stats_path) as f:
        for line in f:
            key, _, value = line.partition(":")
            target.stats[key.strip()] = value.strip()


def reproduce(target, data):
    """Runs target on data outside AFL in a fresh folder; returns
    (status, stderr text)."""
    with tempfile.TemporaryDirectory(prefix="fuzz.") as folder:
        path = os.path.join(folder, target.input_file or "input")
        with open(path, "wb") as f:
            f.write(data)
        command = [path if a == "@@" else a for a in target.command]
        # A sanitizer's report exits 86, apart from every status of the tools.
        env = afl_env({"ASAN_OPTIONS": "detect_leaks=0:symbolize=1:exitcode=86",
                       "UBSAN_OPTIONS": "halt_on_error=1:print_stacktrace=1:exitcode=86"})
        stdin = open(path, "rb") if target.kind == "validator" else subprocess.DEVNULL
        try:
            done = subprocess.run(command, cwd=folder, env=env, stdin=stdin,
                                  capture_output=True, timeout=60)
        except subprocess.TimeoutExpired:
            return "hang", ""
        finally:
            if stdin is not subprocess.DEVNULL:
                stdin.close()
        return done.returncode, done.stderr.decode(errors="replace")


def formatted_ints(data):
    """The integers a sequence of formatted reads takes from data, up to the
    first that fails."""
    values = []
    for match in re.finditer(rb"\s*([+-]?\d+)|\s*\S", data):
        if match.group(1) is None:
            break
        values.append(int(match.group(1)))
    return values


def held_to(target, data):
    """Whether the target is held to input data: a problem's hooks may say
    its programs are not (fuzz_input_counts)."""
    rule = getattr(hooks.of_folder(os.path.join(ROOT, "package", target.problem)),
                   "fuzz_input_counts", None)
    return rule is None or rule(target.kind, data)


def kind_of(status, err):
    """What a run that failed shows: a failed assertion, a sanitizer's
    report, or the signal or exit status."""
    if "Assertion `" in err and status == -signal.SIGABRT:
        return "assertion"
    match = SANITIZER_ERROR.search(err)
    if match:
        where = re.search(r"#\d+ 0x[0-9a-f]+ in (\S+)", err[match.end():])
        return match.group(1) + (f" in {where.group(1)}" if where else "")
    if isinstance(status, int) and status < 0:
        return "killed by " + signal.Signals(-status).name
    return f"exit status {status}"


def shrink(target, crash, out):
    command = ["afl-tmin", "-i", crash, "-o", out, "-m", "none", "-t", str(TIMEOUT_MS * 5)]
    with tempfile.TemporaryDirectory(prefix="tmin.") as folder:
        if target.input_file:
            command += ["-f", target.input_file]
        try:
            subprocess.run(command + ["--"] + target.command, cwd=folder, env=afl_env(),
                           capture_output=True, stdin=subprocess.DEVNULL, timeout=300)
        except subprocess.TimeoutExpired:
            pass
    if not os.path.exists(out):
        shutil.copy(crash, out)


def triage(target, work, findings_dir):
    out = os.path.join(work, target.name, "out", "default")
    seen = set()
    for folder, is_hang in (("crashes", False), ("hangs", True)):
        directory = os.path.join(out, folder)
        for name in sorted(os.listdir(directory)) if os.path.isdir(directory) else []:
            if not name.startswith("id:"):
                continue
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                data = f.read()
            if not held_to(target, data):
                target.not_held += 1
                continue
            if is_hang:
                target.hangs += 1
                if target.kind == "program":
                    continue
                kind = "hang"
            else:
                status, err = reproduce(target, data)
                normal = status == 0 or (target.kind != "program" and status in (1, 2, 3))
                if status == "hang" or (normal and not SANITIZER_ERROR.search(err)):
                    target.unreproduced += 1
                    continue
                kind = kind_of(status, err)
                if kind == "assertion" and target.kind == "program":
                    target.stops += 1
                    continue
            if kind in seen:
                continue
            seen.add(kind)
            number = len(target.findings) + 1
            saved = os.path.join(findings_dir, f"{target.name}-{number}.in")
            shrink(target, path, saved)
            with open(saved, "rb") as f:
                status, err = reproduce(target, f.read())
            with open(saved[:-3] + ".txt", "w") as f:
                f.write(f"{' '.join(target.command)}\nkind: {kind}\nstatus: {status}\n\n{err}")
            target.findings.append(f"{kind}: {os.path.relpath(saved, ROOT)}")


def report(targets, seconds, path):
    rows = []
    for t in targets:
        s = t.stats
        rows.append([t.name, s.get("execs_done", "?"), s.get("corpus_count", "?"),
                     s.get("bitmap_cvg", "?"), s.get("saved_crashes", "?"), str(t.stops),
                     str(t.not_held), str(t.unreproduced), str(t.hangs), str(len(t.findings))])
    execs = sum(int(t.stats.get("execs_done", 0)) for t in targets)
    open_findings = [f"- {t.name}: {f}" for t in targets for f in t.findings]
    header = ["target", "executions", "paths", "coverage", "crashes", "assertion stops",
              "not held to (known)", "not reproduced", "hangs", "findings"]
    text = (f"# Fuzzing\n\nAFL++ over {len(targets)} targets built with AddressSanitizer and "
            f"UndefinedBehaviorSanitizer, {seconds} s each ({seconds * len(targets)} s in all), "
            f"{execs} executions in all.\n\n"
            "Paths are AFL's corpus entries. Crashes and hangs are those AFL saved (one per "
            "new path). Inputs a problem does not hold its programs to (its hooks' "
            "fuzz_input_counts; e.g. edges that are not a tree, on which a program may recurse "
            "until its stack is exhausted, and under the sanitizers' large stack that often "
            "takes longer than the time limit): crashes and hangs on them are counted apart. "
            "The other "
            "crashes are run again outside AFL and sorted: assertion stops are programs' "
            "specified stops; a crash that does not happen again is counted as not "
            "reproduced; any other crash is a finding. The hangs column counts the other "
            "hangs: a program's hang is its slowness, a tool's hang is a finding.\n\n"
            + package.table(header, rows, True) + "\n\n"
            + f"## Open findings: {len(open_findings)}\n\n"
            + ("\n".join(open_findings) if open_findings else "none") + "\n")
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    return execs, len(open_findings)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    cli.add_build(parser)
    parser.add_argument("--fuzz-build", default=None)
    parser.add_argument("--seconds", type=int, default=240,
                        help="fuzzing time of all targets together")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--report", default=None)
    parser.add_argument("--only", action="append", help="fuzz only this target")
    args = parser.parse_args()
    fuzz_build = os.path.abspath(args.fuzz_build or os.path.join(args.build, "fuzz"))
    targets = targets_of(args.build, fuzz_build, args.jobs)
    if args.only:
        targets = [t for t in targets if t.name in args.only]
    each = max(2, args.seconds // max(1, len(targets)))
    work = os.path.join(fuzz_build, "afl")
    findings_dir = os.path.join(fuzz_build, "findings")
    shutil.rmtree(findings_dir, ignore_errors=True)
    os.makedirs(findings_dir)

    def one(target):
        fuzz(target, work, each)
        triage(target, work, findings_dir)
        return target

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for t in pool.map(one, targets):
            print(f"{t.name}: {t.stats.get('execs_done')} executions, "
                  f"{t.stats.get('corpus_count')} paths, {len(t.findings)} findings", flush=True)
    path = args.report or os.path.join(args.build, "fuzz.md")
    execs, open_findings = report(targets, each, path)
    print(f"{execs} executions over {len(targets)} targets, {open_findings} open findings; "
          f"written to {path}")
    return 1 if open_findings else 0


if __name__ == "__main__":
    sys.exit(main())
