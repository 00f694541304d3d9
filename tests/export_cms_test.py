"""The CMS export read back: `tools/export.py --target cms` writes a task
folder per problem, and each is checked against the package as CMS's
italy_yaml loader and its GroupMin scoring would read it: task.yaml (read
with the YAML library, as the loader reads it), the test and answer files, the
solutions, and the comparator's protocol."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import yaml

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import prepared  # noqa: E402
from prepared import BUILD, ROOT  # noqa: E402


def read_yaml(text):
    """task.yaml as CMS's italy_yaml loader reads it: the YAML library's safe
    loader, typed scalars included."""
    return yaml.safe_load(text)


def read(path):
    with open(path, "rb") as f:
        return f.read()


# The answers are the main solution's, made under the problem's time limit,
# which a sanitized main solution exceeds on the largest tests.
@unittest.skipIf(os.environ.get("SANITIZED") == "1",
                 "a sanitized main solution cannot answer the largest tests within "
                 "the time limit; the export is read back in the ordinary build")
class CmsExport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.problems = prepared.ready()
        cls.out = tempfile.mkdtemp(prefix="export_cms_test.")
        done = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "export.py"),
                               "--build", BUILD, "--out", cls.out, "--target", "cms"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        cls.log = done.stdout.decode(errors="replace")
        cls.status = done.returncode

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out)

    def setUp(self):
        self.assertEqual(self.status, 0, self.log)

    def folder(self, p):
        return os.path.join(self.out, "cms", p.name)

    def conf(self, p):
        with open(os.path.join(self.folder(p), "task.yaml")) as f:
            return read_yaml(f.read())

    def test_task_yaml_names_files_limits_and_public_tests(self):
        for p in self.problems:
            with self.subTest(problem=p.name):
                conf = self.conf(p)
                self.assertEqual(conf["name"], p.name)
                self.assertIsInstance(conf["title"], str)
                self.assertNotEqual(conf["title"], p.name)  # the loader warns when equal
                self.assertEqual(conf["infile"], p.name + ".in")
                self.assertEqual(conf["outfile"], p.name + ".out")
                self.assertIsInstance(conf["time_limit"], float)
                self.assertEqual(conf["time_limit"], p.limits.cpu)
                self.assertEqual(conf["memory_limit"], p.limits.memory_mb)
                self.assertEqual(conf["n_input"], len(p.tests))
                self.assertIsInstance(conf["public_testcases"], str)
                self.assertEqual([int(x) for x in conf["public_testcases"].split(",")],
                                 [t.number - 1 for t in p.tests if t.example])
                # the statement attached in English; the best score per subtask counts
                self.assertEqual(conf["primary_language"], "en")
                self.assertEqual(conf["score_mode"], "max_subtask")

    def test_groups_match_exactly_their_tests_and_carry_their_points(self):
        for p in self.problems:
            with self.subTest(problem=p.name):
                conf = self.conf(p)
                self.assertEqual(conf["score_type"], "GroupMin")
                params = conf["score_type_parameters"]
                self.assertEqual([points for points, _ in params],
                                 [p.points[g] for g in p.groups])
                self.assertEqual(sum(points for points, _ in params), 100)
                names = ["%03d" % k for k in range(conf["n_input"])]
                for g, (_, regex) in zip(p.groups, params):
                    # GroupMin takes the tests whose names the regex matches (re.match)
                    matched = [k for k, name in enumerate(names) if re.compile(regex).match(name)]
                    wanted = [t.number - 1 for t in p.tests
                              if g == p.groups[-1] or g in t.groups]
                    self.assertEqual(matched, wanted, f"group {g}")
                self.assertEqual(len(params[-1][1].split("|")), len(p.tests))

    def test_tests_and_answers_are_the_package_s(self):
        for p in self.problems:
            with self.subTest(problem=p.name):
                folder = self.folder(p)
                n = len(p.tests)
                self.assertEqual(sorted(os.listdir(os.path.join(folder, "input"))),
                                 sorted(f"input{k}.txt" for k in range(n)))
                self.assertEqual(sorted(os.listdir(os.path.join(folder, "output"))),
                                 sorted(f"output{k}.txt" for k in range(n)))
                for t in p.tests:
                    k = t.number - 1
                    self.assertEqual(read(os.path.join(folder, "input", f"input{k}.txt")),
                                     read(p.input_path(t)), f"input {k}")
                    self.assertEqual(read(os.path.join(folder, "output", f"output{k}.txt")),
                                     read(p.answer_path(t)), f"output {k}")

    def test_solutions_are_the_one_file_sources(self):
        for p in self.problems:
            with self.subTest(problem=p.name):
                sol = os.path.join(self.folder(p), "sol")
                self.assertIn(p.main + ".cpp", os.listdir(sol))
                for name in os.listdir(sol):
                    # a Python program is its own one-file source
                    one_file = os.path.join(ROOT, p.name, name) if name.endswith(".py") else \
                        os.path.join(BUILD, "single", p.name, name)
                    self.assertEqual(read(os.path.join(sol, name)), read(one_file), name)

    def test_statement_is_the_rendered_pdf(self):
        for p in self.problems:
            with self.subTest(problem=p.name):
                pdf = os.path.join(self.folder(p), "statement", "statement.pdf")
                self.assertEqual(read(pdf)[:5], b"%PDF-")
                text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True,
                                      check=True).stdout.decode()
                self.assertIn(self.conf(p)["title"], text)
                self.assertIn(f"Input file: {p.name}.in", text)
                shown = [t for t in p.tests if t.example]
                self.assertEqual(re.findall(r"(?m)^\s*Example (.*?)\s*$", text),
                                 [str(i) for i in range(1, len(shown) + 1)])

    def test_checker_speaks_cms_comparator_protocol(self):
        work = tempfile.mkdtemp(prefix="export_cms_checker.")
        self.addCleanup(shutil.rmtree, work)
        for p in self.problems:
            checker = os.path.join(self.folder(p), "check", "checker")
            with open(checker, "rb") as f:
                elf = f.read()
            self.assertEqual(elf[:4], b"\x7fELF")
            self.assertNotIn(b"/ld-linux", elf, "the checker must be statically linked")
            test = p.tests[0]
            answer = p.answer_path(test)
            wrong = os.path.join(work, p.name + ".wrong")
            with open(wrong, "wb") as f:
                f.write(b"-1\n" + read(answer))
            missing = os.path.join(work, "missing")
            # (correct output, contestant output, stdout, exit)
            cases = [(answer, answer, b"1.0\n", 0), (answer, wrong, b"0.0\n", 0),
                     (answer, missing, b"0.0\n", 0), (missing, answer, b"", "failure")]
            for correct, contestant, stdout, status in cases:
                with self.subTest(problem=p.name, correct=correct, contestant=contestant):
                    done = subprocess.run([checker, p.input_path(test), correct, contestant],
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    if status == "failure":
                        self.assertNotEqual(done.returncode, 0)
                        continue
                    self.assertEqual(done.returncode, status)
                    self.assertEqual(done.stdout, stdout)
                    message = done.stderr.decode()
                    self.assertTrue(message.endswith("\n") and message.count("\n") == 1,
                                    repr(message))
            # every full solution's output is accepted, its own answer or not
            for t, output in prepared.right_outputs(p):
                with open(wrong, "wb") as f:
                    f.write(output)
                done = subprocess.run([checker, p.input_path(t), p.answer_path(t), wrong],
                                      capture_output=True)
                self.assertEqual((done.returncode, done.stdout), (0, b"1.0\n"), done.stderr)


if __name__ == "__main__":
    unittest.main()
