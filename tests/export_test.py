"""The Polygon and Kattis-format exports, read back and held against the
package: tests, groups and their dependencies, points, limits in each
format's units, samples, solution tags and submission folders, and the
exported validator, checker, generator and programs run the way each system
runs them. The exports are written from a private copy of the build folder,
into a fresh temporary folder."""
import dataclasses
import functools
import math
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import unittest
import uuid
import xml.etree.ElementTree as ET
from concurrent.futures import ThreadPoolExecutor

import yaml

SANITIZED = os.environ.get("SANITIZED") == "1"
import prepared  # noqa: E402
from prepared import BUILD, ROOT  # noqa: E402
from exports.kattis import export_kattis  # noqa: E402
from model import package, score, timing  # noqa: E402
from sandbox import judge  # noqa: E402
from statements import statement  # noqa: E402

CXX = ["g++", "-std=c++17", "-O2", "-Wall", "-Wextra", "-Werror"]
JOBS = prepared.jobs()

# What each Polygon tag promises: the verdicts allowed on every test, and
# those of which one must occur (None: none required).
POLYGON_TAGS = {
    "main": ({"OK"}, None),
    "accepted": ({"OK"}, None),
    "wrong-answer": ({"OK", "WA"}, {"WA"}),
    "time-limit-exceeded": ({"OK", "TL"}, {"TL"}),
    "time-limit-exceeded-or-accepted": ({"OK", "TL"}, None),
    "memory-limit-exceeded": ({"OK", "ML"}, {"ML"}),
    "time-limit-exceeded-or-memory-limit-exceeded": ({"OK", "TL", "ML"}, {"TL", "ML"}),
    "rejected": ({"OK", "WA", "RE", "TL", "ML"}, {"WA", "RE", "TL", "ML"}),
}
# The same for the Kattis submission folders (2025-09), in our verdicts.
KATTIS_FOLDERS = {
    "accepted": ({"OK"}, None),
    "wrong_answer": ({"OK", "WA"}, {"WA"}),
    "time_limit_exceeded": ({"OK", "TL"}, {"TL"}),
    "run_time_error": ({"OK", "RE", "ML"}, {"RE", "ML"}),
    "rejected": ({"OK", "WA", "RE", "TL", "ML"}, {"WA", "RE", "TL", "ML"}),
}
KATTIS_VERDICT = {"OK": "AC", "WA": "WA", "TL": "TLE", "RE": "RTE", "ML": "RTE"}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def compile_alone(source, binary):
    """Compiles one source copied alone into an empty folder."""
    folder = tempfile.mkdtemp(prefix="alone.")
    try:
        shutil.copy(source, folder)
        done = subprocess.run(CXX + [os.path.basename(source), "-o", binary],
                              cwd=folder, capture_output=True, text=True, timeout=300)
        if done.returncode != 0:
            raise AssertionError(f"{source} does not compile alone:\n{done.stderr[-3000:]}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def yaml_load(path):
    """A YAML file of the export read with the YAML library, every scalar
    kept as its text (the format's numbers and flags compared as written)."""
    with open(path) as f:
        return yaml.load(f, Loader=yaml.BaseLoader)


def members(p, group):
    """The tests a group's points need: its own, every test for the last group."""
    return {t.number for t in p.tests if group == p.groups[-1] or group in t.groups}


def promise_holds(promise, p, program):
    allowed, needs = promise
    cells = p.expectations[program].values()
    permitted = set().union(*(e.permitted for e in cells))
    required = set().union(*(e.required for e in cells)) - {"OK"}
    score = p.scores.get(program)
    if not required and score is not None and score.high < 100:
        required = permitted - {"OK"}
    return permitted <= allowed and (needs is None or bool(required & needs))


def with_newline(data):
    return data if not data or data.endswith(b"\n") else data + b"\n"


def group_scores(p, program, group):
    """The points a group may earn by the expectations, worked out per test:
    {P} when every test behind it may only pass (a test satisfies every
    line of its groups), {0} when a group whose
    tests all lie behind it must fail somewhere, else {0, P}."""
    cells = p.expectations[program]
    behind = members(p, group)

    def allowed(t):  # a test's verdict satisfies every line that covers it
        lines = [cells[g] for g in t.groups] + ([cells["any"]] if "any" in cells else [])
        return set.intersection(*(e.permitted for e in lines))
    if all(allowed(t) == {"OK"} for t in p.tests if t.number in behind):
        return {p.points[group]}
    failing = [g for g in p.groups if cells[g].required - {"OK"} and
               {t.number for t in p.tests if g in t.groups} <= behind]
    if failing or ("any" in cells and cells["any"].required - {"OK"} and
                   behind == {t.number for t in p.tests}):
        return {0}
    return {0, p.points[group]}


# The legacy format's test data groups, in its own words
# (https://www.kattis.com/problem-package-format/spec/legacy.html, "Test data
# groups"): "Properties specified in testdata.yaml are inherited transitively
# by descendant groups ... If there is no such testdata.yaml, the default
# value will be used." Its key table: each key's default and the values it
# allows; the last three "May only be specified for scoring problems".
def legacy_number(text):
    float(text)  # "inf", "-inf", "+inf" read as themselves
    return True


def legacy_validator_flags(value):
    # "String or map with the keys "name" and "flags""
    return isinstance(value, str) or (isinstance(value, dict) and
                                      set(value) <= {"name", "flags"})


LEGACY_KEYS = {
    "on_reject": ("break", lambda v: v in ("break", "continue")),
    "grading": ("default", lambda v: v in ("default", "custom")),
    "grader_flags": ("", lambda v: isinstance(v, str)),
    "input_validator_flags": ("", legacy_validator_flags),
    "output_validator_flags": ("", legacy_validator_flags),
    "accept_score": ("1", legacy_number),
    "reject_score": ("0", legacy_number),
    # "Two space separated floating-point numbers"
    "range": ("-inf +inf", lambda v: len(v.split()) == 2 and all(map(legacy_number, v.split()))),
}
LEGACY_SCORING_ONLY = {"accept_score", "reject_score", "range"}
# Its default grader (the section on the default grader): "three different modes
# for aggregating the verdict", "four different modes for aggregating the
# score" and "two flags"; "If multiple conflicting modes are given, the last
# one is used"; ignore_sample "Must only be used on the root level".
LEGACY_GRADER_ARGUMENTS = {
    "worst_error": "verdict", "first_error": "verdict", "always_accept": "verdict",
    "sum": "score", "avg": "score", "min": "score", "max": "score",
    "ignore_sample": "flag", "accept_if_any_accepted": "flag"}
# worst_error: "the first of JE, IF, RTE, MLE, TLE, OLE, WA that is the
# sub-result of some item in the test case group".
WORST_FIRST = ["JE", "IF", "RTE", "MLE", "TLE", "OLE", "WA"]


@functools.lru_cache(maxsize=None)
def legacy_testdata(path):
    """A group's own testdata.yaml ({} without one), read once."""
    return yaml_load(path) if os.path.exists(path) else {}


def legacy_config(folder, parent, scoring):
    """The settings of the test data group `folder`: its testdata.yaml held
    against the format's key table, every key it leaves unset its parent's
    (the defaults at the root)."""
    conf = dict(parent) if parent is not None else \
        {key: default for key, (default, _) in LEGACY_KEYS.items()}
    path = os.path.join(folder, "testdata.yaml")
    own = legacy_testdata(path)
    for key, value in own.items():
        if key not in LEGACY_KEYS:
            raise AssertionError(f"{path}: {key}, a key the legacy format does not know")
        try:
            allowed = LEGACY_KEYS[key][1](value)
        except (ValueError, TypeError, AttributeError):
            allowed = False
        if not allowed:
            raise AssertionError(f"{path}: {key}: {value!r}, which the format does not allow")
        if key in LEGACY_SCORING_ONLY and not scoring:
            raise AssertionError(f"{path}: {key} in a problem that is not of type scoring")
    conf.update(own)
    if conf["grading"] == "default":
        for flag in conf["grader_flags"].split():
            if flag not in LEGACY_GRADER_ARGUMENTS:
                raise AssertionError(f"{folder}: grader_flags {flag}, not an argument of the "
                                     "default grader")
        if parent is not None and "ignore_sample" in conf["grader_flags"].split():
            raise AssertionError(f"{folder}: ignore_sample below the root (its own or its "
                                 "parent's grader_flags)")
    return conf


def legacy_grade(folder, verdict_of, scoring=True, parent=None, groups=None):
    """((verdict, score), [(folder, settings, score)] of every group) of the
    test data tree `folder` under the legacy format's default grader, in the
    modes the export uses: every item judged (on_reject: continue), each
    test's score accept_score or reject_score, the verdict worst_error
    (accepted when every item is, or with accept_if_any_accepted when one
    is), the score sum or min, and at the root ignore_sample (the result is
    the second item's, secret's). Any other mode is refused, not guessed at.
    verdict_of(path of a .in) is a test's verdict."""
    groups = [] if groups is None else groups
    conf = legacy_config(folder, parent, scoring)
    modes = {"verdict": "worst_error", "score": "sum"}
    flags = set()
    if conf["grading"] == "default":
        for word in conf["grader_flags"].split():
            kind = LEGACY_GRADER_ARGUMENTS[word]
            if kind == "flag":
                flags.add(word)
            else:
                modes[kind] = word
    unmodelled = {f"on_reject {conf['on_reject']}", f"grading {conf['grading']}",
                  modes["verdict"], modes["score"]} - {
        "on_reject continue", "grading default", "worst_error", "sum", "min"}
    if unmodelled:
        raise AssertionError(f"{folder}: {', '.join(sorted(unmodelled))}, which this read-back "
                             "does not model")
    results = []
    for name in sorted(os.listdir(folder)):  # "in lexicographical order on file base name"
        item = os.path.join(folder, name)
        if os.path.isdir(item):
            results.append(legacy_grade(item, verdict_of, scoring, conf, groups)[0])
        elif name.endswith(".in"):
            verdict = verdict_of(item)
            results.append((verdict, float(conf["accept_score" if verdict == "AC"
                                                 else "reject_score"])))
    if not results:
        raise AssertionError(f"{folder}: a test data group without tests")
    if "ignore_sample" in flags:
        # "The first sub-result (sample) will be ignored, the second
        # sub-result (secret) will be used, both verdict and score."
        results = results[1:2]
    verdicts = [v for v, _ in results]
    if all(v == "AC" for v in verdicts) or ("accept_if_any_accepted" in flags and
                                            "AC" in verdicts):
        verdict = "AC"
    else:
        verdict = next(v for v in WORST_FIRST if v in verdicts)
    values = [x for _, x in results]
    value = sum(values) if modes["score"] == "sum" else min(values)
    groups.append((folder, conf, value))
    return (verdict, value), groups


def run_stdio(binary, input_path, cwd, limits, env):
    """A run as a Kattis-format judge makes it: the test on standard input,
    the output from standard output; (verdict before checking, output, how
    it ended, whether the wall-clock limit killed it). A Python program's
    binary is its source."""
    soft = max(1, math.ceil(limits.cpu))  # whole seconds; the CPU time measured decides
    command = ["/bin/sh", "-c",
               f'ulimit -S -t {soft}; ulimit -H -t {soft + 1}; ulimit -c 0; exec "$0" "$@"'] + \
        judge.command(binary)
    with open(input_path, "rb") as stdin, tempfile.TemporaryFile() as out:
        process = subprocess.Popen(command, cwd=cwd, stdin=stdin, stdout=out,
                                   stderr=subprocess.DEVNULL, env=env)
        killed = threading.Event()

        def kill():
            killed.set()
            try:
                os.kill(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

        timer = threading.Timer(limits.wall, kill)
        timer.start()
        try:
            _, status, usage = os.wait4(process.pid, 0)
        finally:
            timer.cancel()
        process.returncode = status
        out.seek(0)
        output = out.read()
    cpu = usage.ru_utime + usage.ru_stime
    signaled = os.WIFSIGNALED(status)
    end = judge.describe_signal(os.WTERMSIG(status)) if os.WIFSIGNALED(status) \
        else f"exit status {os.WEXITSTATUS(status)}"
    if cpu > limits.cpu or (signaled and os.WTERMSIG(status) in (signal.SIGXCPU, signal.SIGKILL)):
        return "TL", output, end, killed.is_set()
    if usage.ru_maxrss > limits.memory_mb * 1024:
        return "ML", output, end, False
    if not (os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0):
        return "RE", output, end, False
    return "OK", output, end, False


# The testdata.yaml tree of a legacy export of two groups (a 40, b 60, b's
# points needing a's test too), one setting changed per case below.
LEGACY_TREE = {
    "": "on_reject: continue\ngrading: default\ngrader_flags: ignore_sample\nrange: 0 100\n",
    "sample": "on_reject: continue\ngrader_flags: worst_error sum\naccept_score: 0\n"
              "reject_score: 0\nrange: 0 0\n",
    "secret": "on_reject: continue\ngrader_flags: worst_error accept_if_any_accepted sum\n"
              "range: 0 100\n",
    "secret/01-a": "on_reject: continue\ngrader_flags: worst_error min\naccept_score: 40\n"
                   "reject_score: 0\nrange: 0 40\ninput_validator_flags: --group a\n",
    "secret/02-b": "on_reject: continue\ngrader_flags: worst_error min\naccept_score: 60\n"
                   "reject_score: 0\nrange: 0 60\ninput_validator_flags: --group b\n",
}
LEGACY_TESTS = {"sample": ["01"], "secret/01-a": ["02"], "secret/02-b": ["02", "03"]}


class LegacyReadBack(unittest.TestCase):
    def grade(self, changes, verdicts, scoring=True):
        with tempfile.TemporaryDirectory() as data:
            for where, text in {**LEGACY_TREE, **changes}.items():
                os.makedirs(os.path.join(data, where), exist_ok=True)
                if text is not None:
                    with open(os.path.join(data, where, "testdata.yaml"), "w") as f:
                        f.write(text)
            for where, names in LEGACY_TESTS.items():
                for name in names:
                    open(os.path.join(data, where, name + ".in"), "w").close()
            return legacy_grade(data, lambda path: verdicts[os.path.basename(path)[:-3]],
                                scoring)[0]

    def test_scores_by_the_rules_the_export_uses(self):
        table = [  # verdicts of tests 01, 02, 03; (verdict, score)
            ({"01": "WA", "02": "AC", "03": "AC"}, {}, ("AC", 100.0)),
            ({"01": "AC", "02": "AC", "03": "TLE"}, {}, ("AC", 40.0)),
            ({"01": "AC", "02": "WA", "03": "RTE"}, {}, ("RTE", 0.0)),
            ({"01": "AC", "02": "WA", "03": "AC"}, {}, ("WA", 0.0)),
            # the last of conflicting modes is the one used
            ({"01": "AC", "02": "AC", "03": "WA"},
             {"secret/02-b": "grader_flags: min sum\naccept_score: 30\n"}, ("AC", 70.0)),
            # a group without its own file takes every key from its parent:
            # accepted when any test is, each worth the default 1
            ({"01": "AC", "02": "AC", "03": "WA"},
             {"secret/02-b": None}, ("AC", 41.0)),
        ]
        for verdicts, changes, want in table:
            with self.subTest(verdicts=verdicts, changes=changes):
                self.assertEqual(self.grade(changes, verdicts), want)

    def test_settings_the_format_or_the_read_back_refuses(self):
        """A testdata.yaml the format does not allow, or a mode of the
        default grader that the read-back does not model, stops it."""
        table = [
            ({"": LEGACY_TREE[""] + "ignore_sample: true\n"}, True,
             "ignore_sample, a key the legacy format does not know"),
            ({"": LEGACY_TREE[""].replace("continue", "skip")}, True,
             "on_reject: 'skip', which the format does not allow"),
            ({"": LEGACY_TREE[""] + "grading: special\n"}, True, "which the format does not"),
            ({"secret/01-a": "range: 0\n"}, True, "range: '0', which the format does not allow"),
            ({"secret/01-a": "accept_score: many\n"}, True, "accept_score: 'many'"),
            ({"secret/01-a": "output_validator_flags:\n  name: v\n  args: x\n"}, True,
             "output_validator_flags"),
            ({"secret": "grader_flags: worst_error ignore_sample sum\n"}, True,
             "ignore_sample below the root"),
            # inherited: the export's secret/ must set its own grader_flags
            ({"secret": "on_reject: continue\n"}, True, "ignore_sample below the root"),
            ({"secret/01-a": "grader_flags: worst_eror min\n"}, True,
             "grader_flags worst_eror, not an argument of the default grader"),
            ({}, False, "range in a problem that is not of type scoring"),
            ({"secret/01-a": "grader_flags: first_error min\n"}, True,
             "first_error, which this read-back does not model"),
            ({"secret/02-b": "grader_flags: worst_error avg\n"}, True, "avg, which"),
            ({"secret": "on_reject: break\ngrader_flags: worst_error sum\n"}, True,
             "on_reject break, which this read-back does not model"),
            ({"secret/01-a": "grading: custom\n"}, True, "grading custom, which"),
        ]
        for changes, scoring, message in table:
            with self.subTest(changes=changes, scoring=scoring):
                with self.assertRaisesRegex(AssertionError, re.escape(message)):
                    self.grade(changes, {"01": "AC", "02": "AC", "03": "AC"}, scoring)


class LegacyFolders(unittest.TestCase):
    def test_a_program_is_filed_by_its_final_verdict_and_score(self):
        """The legacy submission folder of a program from its expectations
        alone, on a made-up problem of two groups: the folder's final verdict
        must be the one the program gets, or the export refuses it."""
        def problem(cells, low, high):
            p = package.Problem(name="made", root="", build="", main="made_main",
                                groups=["part", "full"], points={"part": 40, "full": 60})
            p.expectations["prog"] = {
                g: package.Expectation(set(permitted.split(",")),
                                       set(required.split(",")) - {"-"}, "", 0)
                for g, (permitted, required) in cells.items()}
            p.scores["prog"] = package.ScoreRange(low, high, 0)
            return p
        table = [
            ({"part": ("OK", "-"), "full": ("OK", "-")}, 100, 100, "accepted"),
            ({"part": ("OK", "-"), "full": ("OK,RE", "RE")}, 40, 40, "partially_accepted"),
            ({"part": ("OK,WA", "-"), "full": ("OK,WA", "WA")}, 0, 40, "partially_accepted"),
            ({"part": ("OK,WA", "WA"), "full": ("OK,WA", "-")}, 0, 0, "wrong_answer"),
            ({"part": ("OK,WA", "WA"), "full": ("RE", "RE")}, 0, 0, "run_time_error"),
            ({"part": ("OK,TL", "TL"), "full": ("OK,WA,TL", "TL")}, 0, 0,
             "time_limit_exceeded"),
            ({"part": ("OK,ML", "ML"), "full": ("OK,WA", "-")}, 0, 0, "run_time_error"),
            # may end TLE, must only end WA: no folder says both
            ({"part": ("OK,WA", "WA"), "full": ("OK,WA,TL", "-")}, 0, 0, None),
        ]
        for cells, low, high, folder in table:
            with self.subTest(cells=cells, score=(low, high)):
                p = problem(cells, low, high)
                if folder is None:
                    with self.assertRaises(export_kattis.ExportError):
                        export_kattis.legacy_folder_of(p, "prog")
                else:
                    self.assertEqual(export_kattis.legacy_folder_of(p, "prog"), folder)



class YamlWriting(unittest.TestCase):
    def test_a_title_that_needs_quoting_reads_back(self):
        """problem.yaml is written by the YAML library: a title that plain
        YAML would misread (a colon, a quote, a comment mark, a flag or a
        number) is quoted, and reads back as itself."""
        for title in ["Lamps", "A: b", '"Quoted" #1', "It's", "- dash", "yes", "1.5", "[x]"]:
            with self.subTest(title=title):
                text = export_kattis.yaml_text({"name": title})
                self.assertEqual(yaml.safe_load(text), {"name": title})
                self.assertEqual(yaml.load(text, Loader=yaml.BaseLoader), {"name": title})

class TargetLimits(unittest.TestCase):
    def test_limits_a_target_refuses(self):
        """The limits a target refuses, on made-up problems: Polygon's range
        and step, Kattis's slowest accepted run times 2, which a run within
        the machine's margin of 1.5 does not yet break."""
        from exports import limits
        table = [  # time s, memory MiB, slowest accepted s, breaches
            (1.0, 256, 0.45, []),
            (1.0, 256, None, []),
            (1.0, 256, 0.7, []),      # beyond 2 x, within the margin: a warning
            (1.0, 256, 0.76, ["Kattis"]),
            (1.5, 256, 0.69, []),
            (0.2, 256, 0.01, ["Polygon"]),
            (15.05, 256, 1.0, ["Polygon"]),
            (1.01, 256, 0.1, ["Polygon"]),
            (1.0, 2048, 0.1, ["Polygon"]),
            (1.0, 2, 0.1, ["Polygon"]),
            (0.25, 4, 0.19, ["Kattis"]),
        ]
        for cpu, memory, slowest, want in table:
            with self.subTest(cpu=cpu, memory=memory, slowest=slowest):
                p = package.Problem(name="made", root="", build="")
                p.limits.cpu, p.limits.memory_mb = cpu, memory
                found = limits.breaches(p, slowest)
                self.assertEqual([b.split(": ", 1)[1].split()[0] for b in found],
                                 [{"Polygon": "Polygon", "Kattis": "the"}[w] for w in want])
                self.assertTrue(all(b.startswith("made: ") for b in found))

def export(out, *args):
    """`tools/export.py` into out, with the given targets and options."""
    done = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "export.py"),
                           "--build", BUILD, "--out", out, *args, "--jobs", str(JOBS)],
                          capture_output=True, text=True, timeout=1200)
    if done.returncode != 0:
        raise AssertionError(f"export failed:\n{done.stderr}")


# The answers are the main solution's, made under the problem's time limit,
# which a sanitized main solution exceeds on the largest tests.
@unittest.skipIf(SANITIZED, "a sanitized main solution cannot answer the largest tests within "
                 "the time limit; the exports are read back in the ordinary build")
class ExportedPackages(unittest.TestCase):
    """Every problem exported to Polygon and both Kattis formats, once per
    class of tests below."""

    @classmethod
    def setUpClass(cls):
        cls.problems = {p.name: p for p in prepared.ready()}
        cls.tmp = tempfile.mkdtemp(prefix="export_test.")
        cls.out = os.path.join(cls.tmp, "export")
        export(cls.out, "--target", "polygon", "--target", "kattis")
        cls.out2025 = os.path.join(cls.tmp, "export-2025-09")
        export(cls.out2025, "--target", "kattis", "--kattis-version", "2025-09")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def programs(self, p):
        """name -> file name of every program of the problem's folder."""
        return {os.path.splitext(f)[0]: f for f in os.listdir(os.path.join(ROOT, p.name))
                if f.endswith((".cpp", ".py"))}

    def one_file(self, p, prog):
        """The one-file source of a program: a Python program is its own."""
        name = self.programs(p)[prog]
        if name.endswith(".py"):
            return read(os.path.join(ROOT, p.name, name))
        return read(os.path.join(BUILD, "single", p.name, name))


class Exports(ExportedPackages):
    # Polygon

    def test_polygon_problem_xml(self):
        for name, p in self.problems.items():
            with self.subTest(problem=name):
                folder = os.path.join(self.out, "polygon", name)
                xml = ET.parse(os.path.join(folder, "problem.xml")).getroot()
                self.assertEqual(xml.get("short-name"), name)
                judging = xml.find("judging")
                self.assertEqual((judging.get("input-file"), judging.get("output-file")),
                                 (f"{name}.in", f"{name}.out"))
                testset = judging.find("testset")
                self.assertEqual(testset.get("name"), "tests")
                ms = int(testset.findtext("time-limit"))
                self.assertEqual((ms, ms % 50), (int(p.limits.cpu * 1000), 0))
                self.assertEqual(int(testset.findtext("memory-limit")), p.limits.memory_mb << 20)
                self.assertEqual(testset.findtext("input-path-pattern"), "tests/%02d")
                self.assertEqual(testset.findtext("answer-path-pattern"), "tests/%02d.a")
                tests = testset.find("tests").findall("test")
                count = int(testset.findtext("test-count"))
                self.assertEqual(count, len(tests))
                self.assertEqual(sorted(os.listdir(os.path.join(folder, "tests"))),
                                 sorted([f"{k:02d}" for k in range(1, count + 1)] +
                                        [f"{k:02d}.a" for k in range(1, count + 1)]))

                by_input = {read(p.input_path(t)): t for t in p.tests}
                placed = {}  # Polygon group -> package test numbers
                samples = []
                for k, test in enumerate(tests, 1):
                    data = read(os.path.join(folder, "tests", f"{k:02d}"))
                    t = by_input[data]
                    self.assertEqual(read(os.path.join(folder, "tests", f"{k:02d}.a")),
                                     read(p.answer_path(t)), f"answer of test {k:02d}")
                    placed.setdefault(test.get("group"), set()).add(t.number)
                    if test.get("sample") == "true":
                        samples.append(t.number)
                    if t.source.startswith("generator"):
                        self.assertEqual(test.get("method"), "generated")
                        self.assertEqual(test.get("cmd"), t.source)
                    else:
                        self.assertEqual(test.get("method"), "manual")
                self.assertEqual(sorted(samples), [t.number for t in p.tests if t.example])

                groups = {g.get("name"): g for g in testset.find("groups").findall("group")}
                self.assertEqual(list(groups), p.groups)
                deps = {g: [d.get("group") for d in e.iter("dependency")]
                        for g, e in groups.items()}
                for g, e in groups.items():
                    self.assertEqual(e.get("points-policy"), "complete-group")
                    self.assertEqual(float(e.get("points")), p.points[g])
                    points = sum(float(t.get("points")) for t in tests if t.get("group") == g)
                    self.assertEqual(points, p.points[g])
                    covered = set(placed[g])
                    for d in deps[g]:
                        covered |= placed[d]
                    self.assertEqual(covered, members(p, g), f"tests behind group {g}")
                    numbers = [k for k, t in enumerate(tests) if t.get("group") == g]
                    self.assertEqual(numbers, list(range(numbers[0], numbers[-1] + 1)),
                                     f"group {g} is not consecutive")
                self.assertEqual(sum(p.points.values()), 100)

                sols = xml.find("assets").find("solutions").findall("solution")
                tags = {os.path.splitext(os.path.basename(s.find("source").get("path")))[0]:
                        s.get("tag") for s in sols}
                self.assertEqual(sorted(tags), sorted(self.programs(p)))
                for s in sols:
                    path = s.find("source").get("path")
                    self.assertEqual(s.find("source").get("type"),
                                     "python.3" if path.endswith(".py") else "cpp.g++17", path)
                self.assertEqual([prog for prog, tag in tags.items() if tag == "main"], [p.main])
                for prog, tag in tags.items():
                    self.assertTrue(promise_holds(POLYGON_TAGS[tag], p, prog),
                                    f"{prog}: tag {tag} contradicts verdicts.txt")
                    self.assertEqual(read(os.path.join(folder, "solutions",
                                                       self.programs(p)[prog])),
                                     self.one_file(p, prog))
                assets = xml.find("assets")
                self.assertEqual(assets.find("checker").get("type"), "testlib")
                self.assertEqual(assets.find("checker").find("source").get("path"),
                                 "files/check.cpp")
                self.assertEqual(assets.find("validators").find("validator").find("source")
                                 .get("path"), "files/val.cpp")
                # each tool one file: nothing else in files/, no resource listed
                self.assertEqual(sorted(os.listdir(os.path.join(folder, "files"))),
                                 ["check.cpp", "generator.cpp", "val.cpp"])
                self.assertIsNone(xml.find("files").find("resources"))

    def test_polygon_statement(self):
        for name, p in self.problems.items():
            with self.subTest(problem=name):
                folder = os.path.join(self.out, "polygon", name)
                xml = ET.parse(os.path.join(folder, "problem.xml")).getroot()
                self.assertEqual([(n.get("language"), n.get("value"))
                                  for n in xml.find("names").findall("name")],
                                 [("english", statement.title(p))])
                listed = {s.get("type"): s.get("path")
                          for s in xml.find("statements").findall("statement")}
                self.assertEqual(listed, {
                    "application/pdf": "statements/.pdf/english/problem.pdf",
                    "text/html": "statements/.html/english/problem.html"})
                self.assertEqual(read(os.path.join(folder, listed["application/pdf"]))[:5],
                                 b"%PDF-")
                with open(os.path.join(folder, listed["text/html"])) as f:
                    self.assertIn("<math", f.read())
                examples = [t for t in p.tests if t.example]
                for sub in ("statement-sections", "statements"):
                    here = os.path.join(folder, sub, "english")
                    self.assertEqual(sorted(f for f in os.listdir(here) if f.endswith(".tex")),
                                     ["input.tex", "legend.tex", "name.tex", "notes.tex",
                                      "output.tex", "scoring.tex"])
                    self.assertEqual(sorted(f for f in os.listdir(here)
                                            if f.startswith("example.")),
                                     sorted(f"example.{k:02d}{a}" for k in
                                            range(1, len(examples) + 1) for a in ("", ".a")))
                    for k, t in enumerate(examples, 1):
                        self.assertEqual(read(os.path.join(here, f"example.{k:02d}")),
                                         read(p.input_path(t)))
                        self.assertEqual(read(os.path.join(here, f"example.{k:02d}.a")),
                                         read(p.answer_path(t)))
                    with open(os.path.join(here, "input.tex")) as f:
                        self.assertIn(f"\\texttt{{{name}.in}}", f.read())

    def test_polygon_programs_run_as_polygon_runs_them(self):
        for name, p in self.problems.items():
            with self.subTest(problem=name):
                folder = os.path.join(self.out, "polygon", name)
                xml = ET.parse(os.path.join(folder, "problem.xml")).getroot()
                tests = xml.find("judging").find("testset").find("tests").findall("test")
                work = tempfile.mkdtemp(dir=self.tmp)
                files = os.path.join(work, "files")
                os.makedirs(files)
                # each alone in an empty folder, as a system that takes one file builds it
                with ThreadPoolExecutor(JOBS) as pool:
                    list(pool.map(lambda tool: compile_alone(
                        os.path.join(folder, "files", tool + ".cpp"), os.path.join(files, tool)),
                        ("generator", "val", "check")))
                run = lambda *args, **kw: subprocess.run(  # noqa: E731
                    [os.path.join(files, args[0])] + list(args[1:]), capture_output=True,
                    timeout=120, **kw)
                test_path = lambda k: os.path.join(folder, "tests", f"{k:02d}")  # noqa: E731
                log = os.path.join(work, "overview.log")
                for k, test in enumerate(tests, 1):
                    if test.get("method") == "generated":
                        cmd = test.get("cmd").split()
                        self.assertEqual(cmd[0], "generator")
                        self.assertEqual(run(*cmd).stdout, read(test_path(k)), f"test {k:02d}")
                    bounds = os.path.join(work, "bounds.log")
                    with open(test_path(k), "rb") as f:
                        done = run("val", "--testset", "tests", "--group", test.get("group"),
                                   "--testOverviewLogFileName", log,
                                   "--boundsLogFileName", bounds, stdin=f)
                    self.assertEqual(done.returncode, 0, f"test {k:02d}: {done.stderr}")
                    # testlib's overview: the fields by name, each with its hits
                    with open(log) as f:
                        overview = f.read().splitlines()
                    self.assertTrue(overview, f"test {k:02d}: an empty overview")
                    names = []
                    for line in overview:
                        m = re.fullmatch(r'"([^"0-9]+)":( min-value-hit)?( max-value-hit)?', line)
                        self.assertTrue(m, f"test {k:02d}: {line}")
                        names.append(m.group(1))
                    self.assertEqual(names, sorted(names), f"test {k:02d}")
                    # the bounds log: the values and ranges of the same fields
                    with open(bounds) as f:
                        lines = f.read().splitlines()
                    for line in lines:
                        m = re.fullmatch(r'"([^"]+)": min=(-?\d+) max=(-?\d+) '
                                         r'range=\[(-?\d+), (-?\d+)\]( min-value-hit)?'
                                         r'( max-value-hit)?', line)
                        self.assertTrue(m, f"test {k:02d}: {line}")
                        least, most, lo, hi = map(int, m.group(2, 3, 4, 5))
                        self.assertTrue(lo <= least <= most <= hi, f"test {k:02d}: {line}")
                        self.assertEqual((bool(m.group(6)), bool(m.group(7))),
                                         (least == lo, most == hi), line)
                    self.assertEqual(sorted(line.split('"')[1] for line in lines
                                            if not re.search(r'[0-9]', line.split('"')[1])),
                                     names, f"test {k:02d}")
                    os.unlink(log)
                    os.unlink(bounds)
                # an invalid test writes testlib's overview too: here nothing
                # was read before the violation
                done = run("val", "--testset", "tests", "--testOverviewLogFileName", log,
                           input=b"")
                self.assertEqual(done.returncode, 3, "testlib's status for an invalid test")
                self.assertEqual(read(log), b"")
                os.unlink(log)
                if len(p.groups) > 1:
                    k = next(k for k, t in enumerate(tests, 1) if t.get("group") == p.groups[-1])
                    with open(test_path(k), "rb") as f:
                        done = run("val", "--testset", "tests", "--group", p.groups[0],
                                   stdin=f)
                    self.assertEqual(done.returncode, 3, f"test {k:02d} in {p.groups[0]}")
                wrong = os.path.join(work, "wrong")
                with open(wrong, "w") as f:
                    f.write("-1\n")
                answer = test_path(1) + ".a"
                report = os.path.join(work, "report.xml")
                # as Polygon calls a testlib checker: input output answer report -appes
                for output, answer_file, status, outcome in (
                        (answer, answer, 0, "accepted"), (wrong, answer, 1, "wrong-answer"),
                        (answer, os.path.join(work, "none"), 3, "fail")):
                    done = run("check", test_path(1), output, answer_file, report, "-appes")
                    self.assertEqual(done.returncode, status, done.stdout)
                    self.assertEqual(ET.parse(report).getroot().get("outcome"), outcome)
                # every full solution's output is accepted, its own answer or not
                right = os.path.join(work, "right")
                for t, output in prepared.right_outputs(p):
                    with open(right, "wb") as f:
                        f.write(output)
                    done = run("check", p.input_path(t), right, p.answer_path(t), report,
                               "-appes")
                    self.assertEqual(done.returncode, 0, done.stdout)
                    self.assertEqual(ET.parse(report).getroot().get("outcome"), "accepted")

    # Kattis, legacy (the default export)

    def test_kattis_statement(self):
        for name, p in self.problems.items():
            with self.subTest(problem=name):
                folder = os.path.join(self.out, "kattis", name)
                self.assertFalse(os.path.exists(os.path.join(folder, "statement")))
                self.assertEqual(os.listdir(os.path.join(folder, "problem_statement")),
                                 ["problem.en.tex"])
                with open(os.path.join(folder, "problem_statement", "problem.en.tex")) as f:
                    text = f.read()
                self.assertTrue(text.startswith(f"\\problemname{{{statement.title(p)}}}\n"))
                for section in ("Input", "Output", "Subtasks"):
                    self.assertIn(f"\\section*{{{section}}}", text)
                self.assertIn("the standard input", text)
                self.assertNotIn("{{", text)

                folder = os.path.join(self.out2025, "kattis", name)
                self.assertFalse(os.path.exists(os.path.join(folder, "problem_statement")))
                self.assertEqual(os.listdir(os.path.join(folder, "statement")),
                                 ["problem.en.md"])
                with open(os.path.join(folder, "statement", "problem.en.md")) as f:
                    text = f.read()
                self.assertNotIn(statement.title(p), text.split("\n")[0])
                self.assertIn("\n## Input\n", text)
                # the judging system appends the samples
                self.assertNotIn("{{", text)
                self.assertIn("the standard input", text)

    def test_kattis_legacy_metadata(self):
        for name, p in self.problems.items():
            with self.subTest(problem=name):
                folder = os.path.join(self.out, "kattis", name)
                meta = yaml_load(os.path.join(folder, "problem.yaml"))
                # nothing the legacy format does not know (problemtools refuses it)
                self.assertEqual(set(meta), {"name", "type", "uuid", "validation", "grading",
                                             "limits"})
                self.assertEqual(meta["name"], statement.title(p))
                self.assertEqual(meta["type"], "scoring")
                namespace = uuid.uuid5(uuid.NAMESPACE_URL, "problemset/kattis")
                self.assertEqual(meta["uuid"], str(uuid.uuid5(namespace, name)))
                self.assertEqual(meta["validation"], "custom")
                self.assertEqual(meta["grading"], {"show_test_data_groups": "true"})
                self.assertEqual(meta["limits"], {"time_multiplier": f"{timing.SAFETY:g}",
                                                  "memory": str(p.limits.memory_mb)})
                self.assertEqual(float(read(os.path.join(folder, ".timelimit"))), p.limits.cpu)
                self.assertEqual(sorted(os.listdir(folder)),
                                 [".timelimit", "data", "generators", "input_validators",
                                  "output_validators", "problem.yaml", "problem_statement",
                                  "submissions"])

    def test_kattis_legacy_test_data(self):
        """Every group's folder holds exactly the tests its points need, each
        test's bytes (an answer with a final newline); one real file per test
        file in the package, the rest relative links inside data/."""
        for name, p in self.problems.items():
            with self.subTest(problem=name):
                data = os.path.join(self.out, "kattis", name, "data")
                self.assertEqual(sorted(os.listdir(data)), ["sample", "secret", "testdata.yaml"])
                examples = [t for t in p.tests if t.example]
                self.assertTrue(examples)
                expected = {"sample": examples}
                dirs = sorted(d for d in os.listdir(os.path.join(data, "secret"))
                              if os.path.isdir(os.path.join(data, "secret", d)))
                self.assertEqual(dirs, [f"{k:02d}-{g}" for k, g in enumerate(p.groups, 1)])
                for d, g in zip(dirs, p.groups):
                    expected[os.path.join("secret", d)] = [t for t in p.tests
                                                           if t.number in members(p, g)]
                real = {}
                for where, tests in expected.items():
                    here = os.path.join(data, where)
                    self.assertEqual(sorted(f for f in os.listdir(here) if f != "testdata.yaml"),
                                     sorted(t.name + e for t in tests for e in (".in", ".ans")),
                                     where)
                    for t in tests:
                        for ext, want in ((".in", read(p.input_path(t))),
                                          (".ans", with_newline(read(p.answer_path(t))))):
                            path = os.path.join(here, t.name + ext)
                            self.assertEqual(read(path), want, path)
                            if os.path.islink(path):
                                self.assertFalse(os.path.isabs(os.readlink(path)))
                                resolved = os.path.realpath(path)
                                self.assertTrue(resolved.startswith(os.path.realpath(data)))
                                self.assertFalse(os.path.islink(resolved))
                            else:
                                real.setdefault(t.name + ext, []).append(where)
                self.assertEqual(sorted(real), sorted(t.name + e for t in p.tests
                                                      for e in (".in", ".ans")))
                self.assertTrue(all(len(v) == 1 for v in real.values()), real)
                # a sample's file is the one in data/sample/
                for t in examples:
                    self.assertEqual(real[t.name + ".in"], ["sample"])

    def test_kattis_legacy_grading_gives_our_scores(self):
        """The default grader applied to the exported testdata.yaml tree, as
        the legacy format defines it, on random verdicts of the tests: the
        score is the package's, samples worth nothing; the verdict is
        accepted when some group earns its points, else the worst verdict
        of the tests."""
        rng = random.Random(24)
        for name, p in self.problems.items():
            with self.subTest(problem=name):
                data = os.path.join(self.out, "kattis", name, "data")
                meta = yaml_load(os.path.join(self.out, "kattis", name, "problem.yaml"))
                scoring = meta["type"] == "scoring"
                trials = [{t.number: "OK" for t in p.tests}]
                trials += [{t.number: ("WA" if t is bad else "OK") for t in p.tests}
                           for bad in p.tests]
                for _ in range(300):
                    chance = rng.choice([0.02, 0.1, 0.5])
                    trials.append({t.number: rng.choice(["WA", "TL", "RE", "ML"])
                                   if rng.random() < chance else "OK" for t in p.tests})
                for verdicts in trials:
                    def verdict_of(path):
                        return KATTIS_VERDICT[verdicts[int(os.path.basename(path)[:-3])]]
                    got, groups = legacy_grade(data, verdict_of, scoring)
                    self.assertEqual(got[1], score.score(p, verdicts), verdicts)
                    passed = any(all(verdicts[n] == "OK" for n in members(p, g))
                                 for g in p.groups)
                    worst = max((KATTIS_VERDICT[v] for v in verdicts.values()),
                                key=["AC", "WA", "TLE", "RTE"].index)
                    self.assertEqual(got[0], "AC" if passed else worst, verdicts)
                    for folder, conf, value in groups:
                        low, high = map(float, conf["range"].split())
                        self.assertTrue(low <= value <= high, (folder, value))
                # each group's tests validated as the group's
                for folder, conf, _ in groups:
                    if os.path.dirname(folder) == os.path.join(data, "secret"):
                        group = os.path.basename(folder).split("-", 1)[1]
                        self.assertEqual(conf["input_validator_flags"], f"--group {group}")

    def test_kattis_legacy_submissions(self):
        """Each program in the one folder whose final verdict and score the
        legacy format checks agree with its expectations: accepted scores
        100; partially_accepted is accepted with less, so some group must be
        able to earn; the others score 0 and end with the folder's verdict,
        the worst the program must and may get. Its first lines give the
        expected scores, which the format has no field for."""
        folder_verdict = {"wrong_answer": "WA", "time_limit_exceeded": "TLE",
                          "run_time_error": "RTE"}
        order = ["AC", "WA", "TLE", "RTE"]
        for name, p in self.problems.items():
            with self.subTest(problem=name):
                folder = os.path.join(self.out, "kattis", name, "submissions")
                self.assertTrue(set(os.listdir(folder)) <= {"accepted", "partially_accepted",
                                                            *folder_verdict})
                found = {os.path.splitext(f)[0]: d for d in os.listdir(folder)
                         for f in os.listdir(os.path.join(folder, d))}
                self.assertEqual(sorted(found), sorted(self.programs(p)))
                self.assertEqual(sum(len(os.listdir(os.path.join(folder, d)))
                                     for d in os.listdir(folder)), len(found))
                for prog, where in found.items():
                    expect = p.scores[prog]
                    cells = p.expectations[prog].values()
                    permitted = {KATTIS_VERDICT[v] for e in cells for v in e.permitted}
                    required = {KATTIS_VERDICT[v] for e in cells for v in e.required}
                    if where == "accepted":
                        self.assertEqual((expect.low, expect.high), (100, 100), prog)
                    elif where == "partially_accepted":
                        self.assertTrue(0 < expect.high < 100, prog)
                    else:
                        self.assertEqual(expect.high, 0, prog)
                        self.assertEqual(max(permitted, key=order.index),
                                         folder_verdict[where], prog)
                        self.assertEqual(max(required, key=order.index),
                                         folder_verdict[where], prog)
                    source = self.programs(p)[prog]
                    with open(os.path.join(folder, where, source)) as f:
                        head = f.read(4000)
                    mark = "#" if source.endswith(".py") else "//"
                    self.assertIn(f"\n{mark} expected score: {expect} of 100\n", head)
                    for g in p.groups:
                        chance = " to ".join(map(str, sorted(group_scores(p, prog, g))))
                        verdicts = " or ".join(sorted(
                            {KATTIS_VERDICT[v] for v in p.expectations[prog][g].permitted},
                            key=order.index))
                        self.assertIn(f"\n{mark}   group {g}: {chance} of {p.points[g]} points "
                                      f"({verdicts})\n", head)

    def test_kattis_validators_speak_kattis(self):
        for name, p in self.problems.items():
            with self.subTest(problem=name):
                folder = os.path.join(self.out, "kattis", name)
                work = tempfile.mkdtemp(dir=self.tmp)
                validator = os.path.join(work, "input_validator")
                output_validator = os.path.join(work, "output_validator")
                source = os.path.join(folder, "output_validators", "validator.cpp")
                self.assertEqual(read(source), read(os.path.join(
                    self.out2025, "kattis", name, "output_validator", "validator.cpp")))
                with ThreadPoolExecutor(JOBS) as pool:
                    list(pool.map(compile_alone,
                                  [os.path.join(folder, "input_validators", "validator.cpp"),
                                   source], [validator, output_validator]))
                for g in p.groups:
                    t = next(t for t in p.tests if g in t.groups)
                    with open(p.input_path(t), "rb") as f:
                        done = subprocess.run([validator, "--group", g], stdin=f,
                                              capture_output=True, timeout=60)
                    self.assertEqual(done.returncode, 42, done.stderr)
                done = subprocess.run([validator], input=b"", capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 43)
                if len(p.groups) > 1:
                    t = next(t for t in p.tests if t.groups == [p.groups[-1]])
                    with open(p.input_path(t), "rb") as f:
                        done = subprocess.run([validator, "--group", p.groups[0]], stdin=f,
                                              capture_output=True, timeout=60)
                    self.assertEqual(done.returncode, 43)
                # the exported answer (a final newline added) and the program's
                # own output accept each other, in the exported validator and in
                # the project's checker
                t = next(u for u in p.tests if u.number in members(p, p.groups[0]))
                exported = os.path.join(folder, "data", "secret", f"01-{p.groups[0]}",
                                        t.name + ".ans")
                own = read(p.answer_path(t))
                cases = [(t, own, exported, 42), (t, read(exported), p.answer_path(t), 42),
                         (t, own, p.answer_path(t), 42), (t, b"-1\n", exported, 43)]
                # every full solution's output is accepted, its own answer or not
                cases += [(s, output, p.answer_path(s), 42)
                          for s, output in prepared.right_outputs(p)]
                for t, output, answer, status in cases:
                    feedback = tempfile.mkdtemp(dir=work)
                    done = subprocess.run([output_validator, p.input_path(t), answer,
                                           feedback + "/"], input=output, capture_output=True,
                                          timeout=60)
                    self.assertEqual(done.returncode, status, (answer, done.stderr))
                    with open(os.path.join(feedback, "judgemessage.txt")) as f:
                        self.assertTrue(f.read().strip())
                    ok, _ = judge.check(p.checker, p.input_path(t), output, answer)
                    self.assertEqual(ok, status == 42, answer)

    # Kattis, 2025-09 (--kattis-version 2025-09)

    def test_kattis_2025_metadata_and_test_data(self):
        for name, p in self.problems.items():
            with self.subTest(problem=name):
                folder = os.path.join(self.out2025, "kattis", name)
                meta = yaml_load(os.path.join(folder, "problem.yaml"))
                self.assertEqual(meta["problem_format_version"], "2025-09")
                self.assertEqual(meta["type"], "scoring")
                self.assertEqual(meta["name"], statement.title(p))
                namespace = uuid.uuid5(uuid.NAMESPACE_URL, "problemset/kattis")
                self.assertEqual(meta["uuid"], str(uuid.uuid5(namespace, name)))
                self.assertEqual(float(meta["limits"]["time_limit"]), p.limits.cpu)
                self.assertEqual(int(meta["limits"]["memory"]), p.limits.memory_mb)
                self.assertFalse(os.path.exists(os.path.join(folder, "output_validators")))

                sample = os.path.join(folder, "data", "sample")
                examples = [t for t in p.tests if t.example]
                self.assertEqual(sorted(os.listdir(sample)),
                                 sorted(t.name + e for t in examples for e in (".in", ".ans")))
                for t in examples:
                    self.assertEqual(read(os.path.join(sample, t.name + ".in")),
                                     read(p.input_path(t)))
                    self.assertEqual(read(os.path.join(sample, t.name + ".ans")),
                                     with_newline(read(p.answer_path(t))))

                secret = os.path.join(folder, "data", "secret")
                dirs = sorted(d for d in os.listdir(secret)
                              if os.path.isdir(os.path.join(secret, d)))
                self.assertEqual([d.split("-", 1)[1] for d in dirs], p.groups)
                top = yaml_load(os.path.join(secret, "test_group.yaml"))
                self.assertEqual((top["max_score"], top["score_aggregation"]), ("100", "sum"))
                real = {}
                owned = {}
                for d, g in zip(dirs, p.groups):
                    here = os.path.join(secret, d)
                    self.assertEqual(sorted(f for f in os.listdir(here) if not f.endswith(
                        (".in", ".ans"))), ["test_group.yaml"])
                    names = {f[:-3] for f in os.listdir(here) if f.endswith(".in")}
                    self.assertEqual(names, {t.name for t in p.tests if g in t.groups}, g)
                    owned[g] = {int(n) for n in names}
                    for t in p.tests:
                        if g not in t.groups:
                            continue
                        for ext, want in ((".in", read(p.input_path(t))),
                                          (".ans", with_newline(read(p.answer_path(t))))):
                            path = os.path.join(here, t.name + ext)
                            self.assertEqual(read(path), want, path)
                            if os.path.islink(path):
                                self.assertFalse(os.path.isabs(os.readlink(path)))
                                resolved = os.path.realpath(path)
                                self.assertTrue(resolved.startswith(
                                    os.path.realpath(os.path.join(folder, "data"))))
                                self.assertFalse(os.path.islink(resolved))
                            else:
                                real.setdefault(t.name + ext, []).append(g)
                self.assertTrue(all(len(v) == 1 for v in real.values()), real)
                self.assertEqual(len(real), 2 * len([t for t in p.tests if not t.example]))

                for d, g in zip(dirs, p.groups):
                    conf = yaml_load(os.path.join(secret, d, "test_group.yaml"))
                    self.assertEqual(int(conf["max_score"]), p.points[g])
                    self.assertEqual(conf["score_aggregation"], "pass-fail")
                    self.assertEqual(conf["input_validator_args"], ["--group", g])
                    required = conf.get("require_pass", [])
                    required = [required] if isinstance(required, str) else required
                    groups = [r.split("/", 1)[1].split("-", 1)[1] for r in required]
                    for r in required:
                        self.assertLess(r, f"secret/{d}")
                    # a group's points need exactly its tests
                    need = set(owned[g]).union(*(owned[h] for h in groups))
                    self.assertEqual(need, members(p, g), f"tests behind group {g}")

    def test_kattis_2025_submissions_and_their_expectations(self):
        for name, p in self.problems.items():
            with self.subTest(problem=name):
                folder = os.path.join(self.out2025, "kattis", name, "submissions")
                found = {}
                for verdict in os.listdir(folder):
                    if os.path.isdir(os.path.join(folder, verdict)):
                        for f in os.listdir(os.path.join(folder, verdict)):
                            found.setdefault(os.path.splitext(f)[0], []).append(verdict)
                self.assertEqual(sorted(found), sorted(self.programs(p)))
                meta = yaml_load(os.path.join(folder, "submissions.yaml"))
                dirs = {g: f"secret/{k:02d}-{g}" for k, g in enumerate(p.groups, 1)}
                # the groups each group's judging needs accepted first
                require_pass = {}
                for g, d in dirs.items():
                    conf = yaml_load(os.path.join(folder, "..", "data", d, "test_group.yaml"))
                    needs = conf.get("require_pass", [])
                    require_pass[g] = [needs] if isinstance(needs, str) else needs
                for prog, verdicts in found.items():
                    self.assertEqual(len(verdicts), 1, prog)
                    where = verdicts[0]
                    self.assertTrue(promise_holds(KATTIS_FOLDERS[where], p, prog),
                                    f"{prog} in {where} contradicts verdicts.txt")
                    entry = meta[f"{where}/{self.programs(p)[prog]}"]
                    expect = p.scores[prog]
                    want = str(expect.low) if expect.low == expect.high else \
                        [str(expect.low), str(expect.high)]
                    self.assertEqual(entry["score"], want, prog)
                    for g in p.groups:
                        e = p.expectations[prog][g]
                        cell = entry[dirs[g]]
                        self.assertEqual(set(cell["permitted"]),
                                         {KATTIS_VERDICT[v] for v in e.permitted}, (prog, g))
                        # a group is judged only when its require_pass groups
                        # are accepted: a verdict is required only where that
                        # is sure, or it could never be seen
                        sure = all(set(entry[r]["permitted"]) == {"AC"}
                                   for r in require_pass[g])
                        self.assertEqual(set(cell.get("required", [])),
                                         {KATTIS_VERDICT[v] for v in e.required} if sure
                                         else set(), (prog, g))
                        if "any" in p.expectations[prog]:
                            self.assertEqual(set(entry.get("required", [])),
                                             {KATTIS_VERDICT[v]
                                              for v in p.expectations[prog]["any"].required})
                        # the group's score: what its tests allow
                        chance = group_scores(p, prog, g)
                        shown = cell["score"]
                        shown = {int(shown)} if isinstance(shown, str) else \
                            {int(x) for x in shown}
                        self.assertEqual(shown, chance, (prog, g))


class WrappedPrograms(ExportedPackages):
    """Kattis's submissions run as Kattis runs them: the widest of these
    tests, a test of its own beside the others."""

    def test_kattis_wrapped_programs_match_the_programs(self):
        """Every wrapped program, compiled alone, gives on every test of its
        package the same output bytes and the same verdict as the program
        itself. The CPU limit is widened to twice the problem's for both (the
        limit at which the matrix confirms a TL), and to 20 s when only one of
        them exceeds that, so that a program near the limit does not fall on
        either side of it by the machine's load or the compiler's code layout
        (the one-file build of a program can be slower than the project's);
        programs that loop exceed both. Every problem's builds
        and then its runs share one pool, the runs that may time out first,
        so that no problem's last long run leaves the others' cores idle."""
        setups = {}
        for name, p in self.problems.items():
            folder = os.path.join(self.out, "kattis", name, "submissions")
            work = tempfile.mkdtemp(dir=self.tmp)
            sources = {os.path.splitext(f)[0]: os.path.join(folder, d, f)
                       for d in os.listdir(folder) if os.path.isdir(os.path.join(folder, d))
                       for f in os.listdir(os.path.join(folder, d))}
            # what runs: a compiled program, or a Python program's source
            runnable = {prog: src if src.endswith(".py") else os.path.join(work, prog)
                        for prog, src in sources.items()}
            shared = tempfile.mkdtemp(dir=work)   # every wrapped run's working folder
            tmpdir = tempfile.mkdtemp(dir=work)   # where the wrapper makes its folders
            setups[name] = (p, work, sources, runnable, shared, dict(os.environ, TMPDIR=tmpdir))

        # Where make's matrix judged a cell under limits no wider than these,
        # and the run ended within them, it ends the same way here: the
        # program's own run is that one, not made again (outputs are
        # compared by their SHA-256, which the matrix keeps). A run the
        # matrix found TL at twice the
        # program's limit is TL here, and the wrapped program must be TL
        # within the program's own limit as well.
        matrix = {name: prepared.matrix_runs(p) for name, p in self.problems.items()}

        def from_matrix(name, prog, t, limits):
            """(the program's own run or None, the wrapped program's limits)."""
            p = self.problems[name]
            run, made = matrix[name].get((prog, t.number), (None, None))
            if run is None:
                return None, limits
            if prepared.firm_timeout(run) and run.cpu >= limits.cpu:
                return judge.Run(verdict="TL", message="TL in the matrix at twice the limit"), \
                    dataclasses.replace(limits, cpu=min(limits.cpu, p.limits_for(prog).cpu))
            if run.verdict in ("TL", "ML") or made.cpu > limits.cpu or \
                    dataclasses.replace(made, cpu=limits.cpu) != limits:
                return None, limits
            return dataclasses.replace(run, output=None,
                                       output_sha256=prepared.output_digest(run)), limits

        def both(name, prog, t, limits=None):
            """(the program's own run, the wrapped program's verdict, its
            output, how it ended, whether the wall clock killed it); the own
            run's output_sha256 is that of its whole output."""
            p, _, _, runnable, shared, env = setups[name]
            limits = limits or widened(p)
            own, wrapped = from_matrix(name, prog, t, limits)
            if own is None:
                own = judge.judge(p.binary(prog), name, p.input_path(t), p.answer_path(t),
                                  p.checker, limits)
                own.output_sha256 = prepared.sha256(own.output)
            verdict, output, end, killed = run_stdio(runnable[prog], p.input_path(t), shared,
                                                     wrapped, env)
            if verdict == "OK":
                if own.verdict in ("OK", "WA") and prepared.sha256(output) == own.output_sha256:
                    verdict = own.verdict  # the bytes the checker judged for the program
                else:
                    ok, _ = judge.check(p.checker, p.input_path(t), output, p.answer_path(t))
                    verdict = "OK" if ok else "WA"
            if (own.verdict == "TL") != (verdict == "TL") and limits.cpu < 20:
                wide = judge.Limits(cpu=20.0, memory_mb=limits.memory_mb)
                again = both(name, prog, t, wide)
                return again[:4] + (again[4] + killed,)
            return own, verdict, output, end, killed

        def widened(p):
            return judge.Limits(cpu=2 * p.limits.cpu, memory_mb=256)

        def may_time_out(p, prog, t):
            return any("TL" in e.permitted for g, e in p.expectations.get(prog, {}).items()
                       if g in t.groups)

        with ThreadPoolExecutor(JOBS) as pool:
            builds = [(name, prog, pool.submit(compile_alone, src, os.path.join(work, prog)))
                      for name, (p, work, sources, _, _, _) in setups.items()
                      for prog, src in sorted(sources.items()) if not src.endswith(".py")]
            for name, prog, future in builds:
                with self.subTest(problem=name, program=prog, step="compile"):
                    future.result()
            cells = sorted(((name, prog, t) for name, (p, _, sources, _, _, _) in setups.items()
                            for prog in sources for t in p.tests),
                           key=lambda c: not may_time_out(setups[c[0]][0], c[1], c[2]))
            runs = {(name, prog, t.number): pool.submit(both, name, prog, t)
                    for name, prog, t in cells}
            killed = dict.fromkeys(setups, 0)
            for (name, prog, number), future in sorted(runs.items()):
                own, verdict, output, end, was_killed = future.result()
                killed[name] += was_killed
                with self.subTest(problem=name, program=prog, test=number):
                    self.assertEqual(verdict, own.verdict, own.message)
                    if own.verdict == "RE":  # the same exit status or signal
                        ended = own.message.split(": ", 1)[0]
                        if not ended.startswith(("exit status", "killed by")):
                            ended = "exit status 1"  # the wrapper refused the output file
                        self.assertEqual(end, ended)
                    if own.verdict != "TL":
                        self.assertEqual(prepared.sha256(output), own.output_sha256,
                                         f"the wrapped program wrote {judge.excerpt(output)!r}")

        for name, (p, work, sources, runnable, shared, env) in setups.items():
            tmpdir = env["TMPDIR"]
            with self.subTest(problem=name, step="folders left"):
                self.assertEqual(os.listdir(shared), [])
                # a wrapper killed by the wall-clock limit cannot remove its folder
                self.assertLessEqual(len(os.listdir(tmpdir)), killed[name], os.listdir(tmpdir))
            for left in os.listdir(tmpdir):
                shutil.rmtree(os.path.join(tmpdir, left))

            # eight runs at once in one folder, each its own test
            with self.subTest(problem=name, step="eight at once"):
                chosen = p.tests[:8]
                with ThreadPoolExecutor(8) as pool:
                    outs = list(pool.map(lambda t: run_stdio(runnable[p.main],
                                                             p.input_path(t), shared,
                                                             widened(p), env),
                                         chosen))
                for t, (verdict, output, _, _) in zip(chosen, outs):
                    self.assertEqual((verdict, output), ("OK", read(p.answer_path(t))), t.name)
                self.assertEqual(os.listdir(shared), [])
                self.assertEqual(os.listdir(tmpdir), [])

if __name__ == "__main__":
    unittest.main(verbosity=2)
