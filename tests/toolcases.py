"""The tools' tests that hold for any problem, for a problem's own
package/<problem>/tools_test.py to run on its tables: its validator's and
generator's cases (the *Cases classes, mixed into a unittest.TestCase that
sets PROBLEM and the tables), and the helpers that run stress, the mutant
search and fuzz's triage, and that lay out a small copy of the problem's
package beside a build folder of the real programs and tools."""
import json
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(os.environ.get("BUILD_DIR", os.path.join(ROOT, "build")))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import prepared  # noqa: E402
from matrix import killmatrix  # noqa: E402
from model import digests, package  # noqa: E402
from searches import fuzz  # noqa: E402


class EightMiBStack:
    """Mixed into a TestCase: its programs start with the 8 MiB main stack
    of most judges, in a fresh folder every user can enter (self.work)."""

    def setUp(self):
        self.saved = resource.getrlimit(resource.RLIMIT_STACK)
        resource.setrlimit(resource.RLIMIT_STACK, (8 << 20, self.saved[1]))
        self.work = tempfile.TemporaryDirectory()
        os.chmod(self.work.name, 0o755)

    def tearDown(self):
        resource.setrlimit(resource.RLIMIT_STACK, self.saved)
        self.work.cleanup()


def tool(problem, name):
    return os.path.join(BUILD, "package", problem, name)


def validate(problem, text, group=None, args=None):
    command = [tool(problem, "validator")] + (["--group", group] if group else []) + (args or [])
    done = subprocess.run(command, input=text.encode("latin-1"), capture_output=True, timeout=60)
    return done.returncode, done.stderr.decode().strip()


def write(path, text, mode="w"):
    with open(path, mode) as f:
        f.write(text)


def read(path):
    with open(path) as f:
        return f.read()


class ValidatorCases:
    """PROBLEM's validator on MALFORMED [(group, test, the validator's
    message)] and VALID [(group, test)]."""
    PROBLEM = None
    MALFORMED = []
    VALID = []

    def test_malformed_tests_are_rejected_with_their_message(self):
        for group, text, message in self.MALFORMED:
            with self.subTest(problem=self.PROBLEM, group=group, test=text[:40]):
                code, err = validate(self.PROBLEM, text, group)
                self.assertEqual((code, err), (1, message))

    def test_valid_tests_pass(self):
        for group, text in self.VALID:
            with self.subTest(problem=self.PROBLEM, group=group, test=text[:40]):
                self.assertEqual(validate(self.PROBLEM, text, group), (0, ""))


class GeneratorArgumentCases:
    """PROBLEM's generator on ARGUMENT_ERRORS [(arguments, the message it
    stops with)]."""
    PROBLEM = None
    ARGUMENT_ERRORS = []

    def test_arguments_out_of_range_stop_with_the_argument_and_its_range(self):
        for args, message in self.ARGUMENT_ERRORS:
            with self.subTest(problem=self.PROBLEM, args=args):
                done = subprocess.run([tool(self.PROBLEM, "generator")] + args + ["seed=1"],
                                      capture_output=True, timeout=60)
                self.assertEqual((done.returncode, done.stdout, done.stderr.decode()),
                                 (2, b"", f"generator: {message}\n"))


class GeneratorCases:
    """PROBLEM's generator on INVOCATIONS [arguments ending in seed=7]."""
    PROBLEM = None
    INVOCATIONS = []

    def test_same_seed_same_test_and_unknown_arguments_stop(self):
        for args in self.INVOCATIONS:
            with self.subTest(problem=self.PROBLEM, args=args):
                run = lambda a: subprocess.run([tool(self.PROBLEM, "generator")] + a,
                                               capture_output=True, timeout=60)
                first, second = run(args), run(args)
                self.assertEqual(first.returncode, 0, first.stderr)
                self.assertEqual(first.stdout, second.stdout)
                self.assertNotEqual(first.stdout, run(args[:-1] + ["seed=8"]).stdout)
                wrong = run(args + ["sede=1"])
                self.assertEqual(wrong.returncode, 2)
                self.assertIn("unknown argument sede", wrong.stderr.decode())


def stress(*args, package_dir=None):
    """(exit status, standard output) of tools/stress.py ARGS on BUILD."""
    command = [sys.executable, os.path.join(ROOT, "tools", "stress.py"), *args,
               "--build", BUILD]
    if package_dir:
        command += ["--package", package_dir]
    done = subprocess.run(command, capture_output=True, timeout=600)
    return done.returncode, done.stdout.decode()


def run_mutate(case, problem, work, *args):
    """tools/mutate.py on work/small.cpp against the package and build
    folders of work; (standard output, the report)."""
    command = [sys.executable, os.path.join(ROOT, "tools", "mutate.py"), "--problem", problem,
               "--source", os.path.join(work, "small.cpp"), "--package",
               os.path.join(work, "package"), "--build", os.path.join(work, "build"),
               "--markdown", os.path.join(work, "mutants.md"), "--tries", "30",
               "--seconds", "600", "--jobs", str(prepared.jobs()), "--families", "token",
               *args]
    done = subprocess.run(command, capture_output=True, timeout=1200)
    case.assertEqual(done.returncode, 0, done.stdout.decode() + done.stderr.decode())
    with open(os.path.join(work, "mutants.md")) as f:
        return done.stdout.decode(), f.read()


def triage_cases(case, cases, work_dir):
    """fuzz.triage on one saved crash per case: (target, problem, input
    file, crash, expected (stops, not held to, unreproduced, findings)); a
    target named judge_target is the tests' helper program, any other a
    built program."""
    target_bin = os.path.join(BUILD, "tests", "judge_target")
    for name, problem, input_file, crash, (stops, not_held, unreproduced, kinds) in cases:
        with case.subTest(target=name, crash=crash), work_dir() as work:
            binary = target_bin if name == "judge_target" else os.path.join(BUILD, "bin", name)
            target = fuzz.Target(name, "program", problem, [binary], input_file=input_file)
            crashes = os.path.join(work, name, "out", "default", "crashes")
            os.makedirs(crashes)
            with open(os.path.join(crashes, "id:000000,sig:06"), "wb") as f:
                f.write(crash)
            findings = os.path.join(work, "findings")
            os.makedirs(findings)
            fuzz.triage(target, work, findings)
            case.assertEqual((target.stops, target.not_held, target.unreproduced),
                             (stops, not_held, unreproduced))
            case.assertEqual([f.split(":")[0] for f in target.findings], kinds)
            if kinds:
                with open(os.path.join(findings, name + "-1.in"), "rb") as f:
                    case.assertEqual(f.read(), crash)
                with open(os.path.join(findings, name + "-1.txt")) as f:
                    case.assertIn("kind: killed by SIGABRT", f.read())


def programs_folder(work, problem, programs):
    """work/<problem>/ beside work/package/, holding the sources of the
    programs given (the runner's programs) and the problem's other files,
    with work/common/ for what they include."""
    folder = os.path.join(work, problem)
    os.makedirs(folder)
    for name in os.listdir(os.path.join(ROOT, problem)):
        stem, ext = os.path.splitext(name)
        if ext not in (".cpp", ".py") or stem in programs:
            os.symlink(os.path.join(ROOT, problem, name), os.path.join(folder, name))
    if not os.path.exists(os.path.join(work, "common")):
        os.symlink(os.path.join(ROOT, "common"), os.path.join(work, "common"))


class Sandbox:
    """A package folder holding problem with a short plan of its own (the
    samples given, {name: input}), and a build folder whose programs,
    checker and package tools are the real ones (or the validator given,
    a script's text)."""

    def __init__(self, work, problem, programs, samples, plan, validator=None):
        self.work = work
        self.problem = problem
        self.package = os.path.join(work, "package")
        self.build = os.path.join(work, "build")
        folder = os.path.join(self.package, problem)
        shutil.copytree(os.path.join(ROOT, "package", problem), folder,
                        ignore=shutil.ignore_patterns("samples", "tests.txt", "tools_test.py",
                                                      "__pycache__"))
        os.mkdir(os.path.join(folder, "samples"))
        for name, text in samples.items():
            write(os.path.join(folder, "samples", name + ".in"), text)
        self.plan = os.path.join(folder, "tests.txt")
        write(self.plan, plan)
        os.makedirs(os.path.join(self.build, "bin"))
        for prog in programs:
            os.symlink(os.path.join(BUILD, "bin", prog), os.path.join(self.build, "bin", prog))
        programs_folder(work, problem, programs)
        os.makedirs(os.path.join(self.build, "tools"))
        shutil.copy(os.path.join(BUILD, "tools", "checker"), os.path.join(self.build, "tools"))
        tools = os.path.join(self.build, "package", problem)
        os.makedirs(tools)
        os.symlink(tool(problem, "generator"), os.path.join(tools, "generator"))
        if validator:
            write(os.path.join(tools, "validator"), validator)
            os.chmod(os.path.join(tools, "validator"), 0o755)
        else:
            os.symlink(tool(problem, "validator"), os.path.join(tools, "validator"))

    write = staticmethod(write)

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def runner(self, *extra):
        """The runner on the sandbox: (standard output, the runs made now as
        {(program, test)}); its exit status in self.status."""
        stats = self.path("stats.json")
        done = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "runner.py"),
                               "--build", self.build, "--package", self.package,
                               "--problem", self.problem, "--jobs", str(prepared.jobs()),
                               "--stats", stats, "--markdown", self.path("verdicts.md"), *extra],
                              capture_output=True, timeout=600)
        self.out = done.stdout.decode()
        self.status = done.returncode
        self.assert_no_error(done)
        with open(stats) as f:
            executed = json.load(f)["executed"][self.problem]
        return self.out, {(prog, n) for prog, n in executed}

    def assert_no_error(self, done):
        # A contradicted expectation exits 1; a broken package or tool
        # would show in standard error.
        assert done.returncode in (0, 1) and not done.stderr, done.stderr.decode()
        out = done.stdout.decode()
        assert not re.search(r"^error: (?!the main solution)", out, re.M), out

    def run(self, tool_path, *args):
        """(exit status, standard output and error) of a tool (its path
        below tools/) on the sandbox."""
        done = subprocess.run([sys.executable, os.path.join(ROOT, "tools", *tool_path.split("/")),
                               "--build", self.build, "--package", self.package, "--problem",
                               self.problem, "--jobs", str(prepared.jobs()), *args],
                              capture_output=True, text=True, timeout=600)
        return done.returncode, done.stdout + done.stderr

    def load(self):
        return package.load(self.package, self.problem, self.build)

    def fake_mutants(self, killed_by):
        fake_mutants(self.package, self.build, self.problem, killed_by)


def fake_mutants(package_dir, build, problem, killed_by):
    """A killmatrix.json of problem's main solution with one killed mutant
    per entry of killed_by (the sample names of the tests that kill it), on
    the tests the runner made in build."""
    p = package.load(package_dir, problem, build)
    keys = killmatrix.content_keys(p)
    by_sample = {t.source.split()[1]: k for t, k in zip(p.tests, keys)}
    entries = [{"label": f"p.cpp:{i} (constant) a → b", "status": "killed",
                "judged": keys, "kills": [by_sample[s] for s in samples]}
               for i, samples in enumerate(killed_by, 1)]
    path = os.path.join(build, killmatrix.MUTANTS_FILE)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    write(path, json.dumps({problem: {p.main: {
        "checker": digests.file_digest(p.checker), "mutants": entries}}}))
