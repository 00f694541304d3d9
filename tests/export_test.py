"""The Polygon and Kattis-format exports, read back and held against the
package: tests, groups and their dependencies, points, limits in each
format's units, samples, solution tags and submission folders, and the
exported validator, checker, generator and programs run the way each system
runs them. The exports are written from a private copy of the build folder,
into a fresh temporary folder."""
import os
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

SANITIZED = os.environ.get("SANITIZED") == "1"
import prepared  # noqa: E402
from prepared import BUILD, ROOT  # noqa: E402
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
# The same for the Kattis submission folders (2025-09 defaults), in our verdicts.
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


def yaml_scalar(text):
    text = text.strip()
    if text.startswith("[") and text.endswith("]"):
        return [yaml_scalar(x) for x in text[1:-1].split(",") if x.strip()]
    if len(text) >= 2 and text[0] == text[-1] and text[0] in "\"'":
        return text[1:-1]
    return text


def yaml_load(path):
    """The block-mapping subset the exports write: "key: value" and
    "key:" opening a mapping indented below it, flow lists, # comments."""
    root = {}
    stack = [(-1, root)]
    with open(path) as f:
        for raw in f:
            line = raw.split(" #", 1)[0].rstrip() if not raw.lstrip().startswith("#") else ""
            if not line.strip():
                continue
            indent = len(line) - len(line.lstrip())
            key, _, value = line.strip().partition(":")
            while stack[-1][0] >= indent:
                stack.pop()
            parent = stack[-1][1]
            if value.strip():
                parent[key] = yaml_scalar(value)
            else:
                parent[key] = {}
                stack.append((indent, parent[key]))
    return root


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


def run_stdio(binary, input_path, cwd, limits, env):
    """A run as a Kattis-format judge makes it: the test on standard input,
    the output from standard output; (verdict before checking, output, how
    it ended, whether the wall-clock limit killed it)."""
    soft = int(limits.cpu)
    command = ["/bin/sh", "-c",
               f'ulimit -S -t {soft}; ulimit -H -t {soft + 1}; ulimit -c 0; exec "$0"', binary]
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
    if not (os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0) or not output:
        return "RE", output, end, False
    return "OK", output, end, False


# The answers are the main solution's, made under the problem's time limit,
# which a sanitized main solution exceeds on the largest tests.
@unittest.skipIf(SANITIZED, "a sanitized main solution cannot answer the largest tests within "
                 "the time limit; the exports are read back in the ordinary build")
class Exports(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.problems = {p.name: p for p in prepared.ready()}
        cls.tmp = tempfile.mkdtemp(prefix="export_test.")
        cls.out = os.path.join(cls.tmp, "export")
        done = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "export.py"),
                               "--build", BUILD, "--out", cls.out, "--target", "polygon",
                               "--target", "kattis", "--jobs", str(JOBS)],
                              capture_output=True, text=True, timeout=1200)
        if done.returncode != 0:
            raise AssertionError(f"export failed:\n{done.stderr}")
        cls.checker = os.path.join(BUILD, "tools", "checker")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def programs(self, p):
        return sorted(f[:-4] for f in os.listdir(os.path.join(ROOT, p.name)) if f.endswith(".cpp"))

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
                tags = {os.path.basename(s.find("source").get("path"))[:-4]: s.get("tag")
                        for s in sols}
                self.assertEqual(sorted(tags), self.programs(p))
                self.assertEqual([prog for prog, tag in tags.items() if tag == "main"], [p.main])
                for prog, tag in tags.items():
                    self.assertTrue(promise_holds(POLYGON_TAGS[tag], p, prog),
                                    f"{prog}: tag {tag} contradicts verdicts.txt")
                    self.assertEqual(read(os.path.join(folder, "solutions", prog + ".cpp")),
                                     read(os.path.join(BUILD, "single", name, prog + ".cpp")))
                assets = xml.find("assets")
                self.assertEqual(assets.find("checker").find("source").get("path"),
                                 "files/checker.cpp")
                self.assertEqual(assets.find("validators").find("validator").find("source")
                                 .get("path"), "files/validator.cpp")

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
                shutil.copytree(os.path.join(folder, "files"), files)
                for tool in ("generator", "validator", "checker"):
                    done = subprocess.run(CXX + [f"{tool}.cpp", "-o", tool], cwd=files,
                                          capture_output=True, text=True, timeout=300)
                    self.assertEqual(done.returncode, 0, done.stderr)
                run = lambda *args, **kw: subprocess.run(  # noqa: E731
                    [os.path.join(files, args[0])] + list(args[1:]), capture_output=True,
                    timeout=120, **kw)
                test_path = lambda k: os.path.join(folder, "tests", f"{k:02d}")  # noqa: E731
                for k, test in enumerate(tests, 1):
                    if test.get("method") == "generated":
                        cmd = test.get("cmd").split()
                        self.assertEqual(cmd[0], "generator")
                        self.assertEqual(run(*cmd).stdout, read(test_path(k)), f"test {k:02d}")
                    with open(test_path(k), "rb") as f:
                        done = run("validator", "--testset", "tests", "--group", test.get("group"),
                                   stdin=f)
                    self.assertEqual(done.returncode, 0, f"test {k:02d}: {done.stderr}")
                done = run("validator", "--testset", "tests", input=b"")
                self.assertNotEqual(done.returncode, 0)
                if len(p.groups) > 1:
                    k = next(k for k, t in enumerate(tests, 1) if t.get("group") == p.groups[-1])
                    with open(test_path(k), "rb") as f:
                        done = run("validator", "--testset", "tests", "--group", p.groups[0],
                                   stdin=f)
                    self.assertNotEqual(done.returncode, 0, f"test {k:02d} in {p.groups[0]}")
                wrong = os.path.join(work, "wrong")
                with open(wrong, "w") as f:
                    f.write("-1\n")
                answer = test_path(1) + ".a"
                for output, answer_file, status in ((answer, answer, 0), (wrong, answer, 1),
                                                    (answer, os.path.join(work, "none"), 3)):
                    done = run("checker", test_path(1), output, answer_file)
                    self.assertEqual(done.returncode, status, done.stdout)

    # Kattis

    def test_kattis_statement(self):
        for name, p in self.problems.items():
            with self.subTest(problem=name):
                folder = os.path.join(self.out, "kattis", name)
                # one statement per language, the language of problem.yaml's name
                self.assertEqual(os.listdir(os.path.join(folder, "statement")),
                                 ["problem.en.md"])
                with open(os.path.join(folder, "statement", "problem.en.md")) as f:
                    text = f.read()
                self.assertNotIn(statement.title(p), text.split("\n")[0])
                self.assertIn("\n## Input\n", text)
                self.assertIn("\n{{remainingsamples}}\n", text)
                self.assertIn("the standard input", text)
                with open(os.path.join(folder, "problem_statement", "problem.en.tex")) as f:
                    text = f.read()
                self.assertTrue(text.startswith(f"\\problemname{{{statement.title(p)}}}\n"))
                self.assertIn("\\section*{Input}", text)

    def test_kattis_metadata_and_test_data(self):
        for name, p in self.problems.items():
            with self.subTest(problem=name):
                folder = os.path.join(self.out, "kattis", name)
                meta = yaml_load(os.path.join(folder, "problem.yaml"))
                self.assertEqual(meta["problem_format_version"], "2025-09")
                self.assertEqual(meta["type"], "scoring")
                self.assertEqual(meta["name"], statement.title(p))
                namespace = uuid.uuid5(uuid.NAMESPACE_URL, "problemset/kattis")
                self.assertEqual(meta["uuid"], str(uuid.uuid5(namespace, name)))
                self.assertEqual(float(meta["limits"]["time_limit"]), p.limits.cpu)
                self.assertEqual(int(meta["limits"]["memory"]), p.limits.memory_mb)

                sample = os.path.join(folder, "data", "sample")
                examples = [t for t in p.tests if t.example]
                self.assertTrue(examples)
                self.assertEqual(sorted(os.listdir(sample)),
                                 sorted(t.name + e for t in examples for e in (".in", ".ans")))
                for t in examples:
                    self.assertEqual(read(os.path.join(sample, t.name + ".in")),
                                     read(p.input_path(t)))
                    self.assertEqual(read(os.path.join(sample, t.name + ".ans")),
                                     read(p.answer_path(t)))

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
                    names = {f[:-3] for f in os.listdir(here) if f.endswith(".in")}
                    self.assertEqual(names, {t.name for t in p.tests if g in t.groups}, g)
                    owned[g] = {int(n) for n in names}
                    for t in p.tests:
                        if g not in t.groups:
                            continue
                        for ext, src in ((".in", p.input_path(t)), (".ans", p.answer_path(t))):
                            path = os.path.join(here, t.name + ext)
                            self.assertEqual(read(path), read(src), path)
                            if os.path.islink(path):
                                target = os.readlink(path)
                                self.assertFalse(os.path.isabs(target))
                                resolved = os.path.realpath(path)
                                self.assertTrue(resolved.startswith(os.path.realpath(secret)))
                                self.assertFalse(os.path.islink(resolved))
                            else:
                                real.setdefault(t.name + ext, []).append(g)
                self.assertTrue(all(len(v) == 1 for v in real.values()), real)
                self.assertEqual(len(real), 2 * len(p.tests))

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
                    old = yaml_load(os.path.join(secret, d, "testdata.yaml"))
                    self.assertEqual((old["on_reject"], old["grader_flags"]), ("continue", "min"))
                    self.assertEqual(float(old["accept_score"]), p.points[g])
                    self.assertEqual(old["range"].split(), ["0", str(p.points[g])])
                    self.assertEqual(old["input_validator_flags"], f"--group {g}")

    def test_kattis_submissions_and_their_expectations(self):
        for name, p in self.problems.items():
            with self.subTest(problem=name):
                folder = os.path.join(self.out, "kattis", name, "submissions")
                found = {}
                for verdict in os.listdir(folder):
                    if os.path.isdir(os.path.join(folder, verdict)):
                        for f in os.listdir(os.path.join(folder, verdict)):
                            found.setdefault(f[:-4], []).append(verdict)
                self.assertEqual(sorted(found), self.programs(p))
                meta = yaml_load(os.path.join(folder, "submissions.yaml"))
                dirs = {g: f"secret/{k:02d}-{g}" for k, g in enumerate(p.groups, 1)}
                for prog, verdicts in found.items():
                    self.assertEqual(len(verdicts), 1, prog)
                    where = verdicts[0]
                    self.assertTrue(promise_holds(KATTIS_FOLDERS[where], p, prog),
                                    f"{prog} in {where} contradicts verdicts.txt")
                    entry = meta[f"{where}/{prog}.cpp"]
                    score = p.scores[prog]
                    want = str(score.low) if score.low == score.high else \
                        [str(score.low), str(score.high)]
                    self.assertEqual(entry["score"], want, prog)
                    for g in p.groups:
                        e = p.expectations[prog][g]
                        cell = entry[dirs[g]]
                        self.assertEqual(set(cell["permitted"]),
                                         {KATTIS_VERDICT[v] for v in e.permitted}, (prog, g))
                        self.assertEqual(set(cell.get("required", [])),
                                         {KATTIS_VERDICT[v] for v in e.required}, (prog, g))
                        if "any" in p.expectations[prog]:
                            self.assertEqual(set(entry.get("required", [])),
                                             {KATTIS_VERDICT[v]
                                              for v in p.expectations[prog]["any"].required})

    def test_kattis_validators_speak_kattis(self):
        for name, p in self.problems.items():
            with self.subTest(problem=name):
                folder = os.path.join(self.out, "kattis", name)
                work = tempfile.mkdtemp(dir=self.tmp)
                validator = os.path.join(work, "input_validator")
                compile_alone(os.path.join(folder, "input_validators", "validator.cpp"), validator)
                output_validator = os.path.join(work, "output_validator")
                source = os.path.join(folder, "output_validator", "validator.cpp")
                self.assertEqual(read(source),
                                 read(os.path.join(folder, "output_validators", "validator.cpp")))
                compile_alone(source, output_validator)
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
                t = p.tests[0]
                for output, status in ((read(p.answer_path(t)), 42), (b"-1\n", 43)):
                    feedback = tempfile.mkdtemp(dir=work)
                    done = subprocess.run([output_validator, p.input_path(t), p.answer_path(t),
                                           feedback + "/"], input=output, capture_output=True,
                                          timeout=60)
                    self.assertEqual(done.returncode, status, done.stderr)
                    with open(os.path.join(feedback, "judgemessage.txt")) as f:
                        self.assertTrue(f.read().strip())

    def test_kattis_wrapped_programs_match_the_programs(self):
        """Every wrapped program, compiled alone, gives on every test of its
        package the same output bytes and the same verdict as the program
        itself. The CPU limit is widened to 3 s for both, and to 20 s when
        only one of them exceeds it, so that a program near the limit does not
        fall on either side of it by the machine's load or the compiler's
        code layout (the one-file build of pairs_linear is slower than the
        project's); programs that loop exceed both."""
        limits = judge.Limits(cpu=3.0, memory_mb=256)
        for name, p in self.problems.items():
            folder = os.path.join(self.out, "kattis", name, "submissions")
            work = tempfile.mkdtemp(dir=self.tmp)
            sources = {f[:-4]: os.path.join(folder, d, f) for d in os.listdir(folder)
                       if os.path.isdir(os.path.join(folder, d))
                       for f in os.listdir(os.path.join(folder, d))}
            with ThreadPoolExecutor(JOBS) as pool:
                builds = [(prog, pool.submit(compile_alone, src, os.path.join(work, prog)))
                          for prog, src in sorted(sources.items())]
                for prog, future in builds:
                    with self.subTest(problem=name, program=prog, step="compile"):
                        future.result()
            shared = tempfile.mkdtemp(dir=work)   # every wrapped run's working folder
            tmpdir = tempfile.mkdtemp(dir=work)   # where the wrapper makes its folders
            env = dict(os.environ, TMPDIR=tmpdir)

            def both(prog, t, limits=limits):
                own = judge.judge(p.binary(prog), name, p.input_path(t), p.answer_path(t),
                                  self.checker, limits)
                verdict, output, end, killed = run_stdio(os.path.join(work, prog),
                                                         p.input_path(t), shared, limits, env)
                if verdict == "OK":
                    ok, _ = judge.check(self.checker, p.input_path(t), output, p.answer_path(t))
                    verdict = "OK" if ok else "WA"
                if (own.verdict == "TL") != (verdict == "TL") and limits.cpu < 20:
                    wide = judge.Limits(cpu=20.0, memory_mb=limits.memory_mb)
                    again = both(prog, t, wide)
                    return again[:4] + (again[4] + killed,)
                return own, verdict, output, end, killed

            with ThreadPoolExecutor(JOBS) as pool:
                runs = {(prog, t.number): pool.submit(both, prog, t)
                        for prog in sources for t in p.tests}
                killed = 0
                for (prog, number), future in sorted(runs.items()):
                    own, verdict, output, end, was_killed = future.result()
                    killed += was_killed
                    with self.subTest(problem=name, program=prog, test=number):
                        self.assertEqual(verdict, own.verdict, own.message)
                        if own.verdict == "RE":  # the same exit status or signal
                            ended = own.message.split(": ", 1)[0]
                            if not ended.startswith(("exit status", "killed by")):
                                ended = "exit status 0"  # no or an empty output file
                            self.assertEqual(end, ended)
                        if own.verdict != "TL":
                            self.assertEqual(output, own.output or b"")
            self.assertEqual(os.listdir(shared), [])
            # a wrapper killed by the wall-clock limit cannot remove its folder
            self.assertLessEqual(len(os.listdir(tmpdir)), killed, os.listdir(tmpdir))
            for left in os.listdir(tmpdir):
                shutil.rmtree(os.path.join(tmpdir, left))

            # eight runs at once in one folder, each its own test
            with self.subTest(problem=name, step="eight at once"):
                chosen = p.tests[:8]
                with ThreadPoolExecutor(8) as pool:
                    outs = list(pool.map(lambda t: run_stdio(os.path.join(work, p.main),
                                                             p.input_path(t), shared, limits, env),
                                         chosen))
                for t, (verdict, output, _, _) in zip(chosen, outs):
                    self.assertEqual((verdict, output), ("OK", read(p.answer_path(t))), t.name)
                self.assertEqual(os.listdir(shared), [])
                self.assertEqual(os.listdir(tmpdir), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
