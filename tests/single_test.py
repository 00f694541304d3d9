"""One-file sources: each build/single/<problem>/<program>.cpp, copied alone
into an empty folder, compiles warning-free with a plain g++ command, and its
binary writes byte for byte what build/bin/<program> writes on every test of
the package, with the same exit status. A run the built binary does not
finish within the CPU limit has no output to compare and is left out (the
slow programs on their large tests), as is one that make's matrix found TL
past that limit. The inputs are made here by the package's generator, so
no answer (no main solution under its limits) is needed; where make's
matrix judged the built binary on the same input and the run ended well,
that run stands for the built binary's. Outputs are compared by their
SHA-256, which the matrix keeps of every run."""
import collections
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import prepared  # noqa: E402
from prepared import BUILD, ROOT  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, "tools"))
from prepare import prepare  # noqa: E402
from sources import single  # noqa: E402

COMPILE = ["g++", "-std=c++17", "-O2", "-Wall", "-Wextra", "-Werror"]
# seconds of CPU for the built binary (a sanitized one is several times slower)
CPU = 2 if os.environ.get("SANITIZED") == "1" else 1
CPU_SINGLE = 10   # for the one-file binary, when the built one finished


def run(binary, problem, input_path, cpu):
    """(exit status, output bytes or None) of one run in a fresh folder
    holding only <problem>.in; status -N is the signal N."""
    work = tempfile.mkdtemp(prefix="single_run.")
    try:
        shutil.copyfile(input_path, os.path.join(work, problem + ".in"))
        done = subprocess.run(["/bin/sh", "-c", f'ulimit -t {cpu}; ulimit -c 0; exec "$0"',
                               binary], cwd=work, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        out = os.path.join(work, problem + ".out")
        if not os.path.exists(out):
            return done.returncode, None
        with open(out, "rb") as f:
            return done.returncode, f.read()
    finally:
        shutil.rmtree(work)


def run_reference(program, problem, path):
    return run(os.path.join(BUILD, "bin", program), problem, path, CPU)


def same_file(a, b):
    with open(a, "rb") as f, open(b, "rb") as g:
        return f.read() == g.read()


def out_of_time(status):
    return status in (-9, -24)   # SIGKILL, SIGXCPU


class OneFileSources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="single_test.")
        cls.problems = {p.name: p for p in prepared.load()}
        cls.inputs = {}   # (problem, test number) -> path of its input
        cases = [(p, t) for p in cls.problems.values() for t in p.tests]
        for p in cls.problems.values():
            os.mkdir(os.path.join(cls.work, p.name + ".tests"))

        def make(case):
            p, t = case
            path = os.path.join(cls.work, p.name + ".tests", t.name + ".in")
            with open(path, "wb") as f:
                f.write(prepare.make_input(p, t))
            cls.inputs[(p.name, t.number)] = path

        with concurrent.futures.ThreadPoolExecutor(prepared.jobs()) as pool:
            list(pool.map(make, cases))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def compile(self, problem, program):
        """Builds the one-file source alone in an empty folder; the binary's
        path, or the compiler's complaint."""
        folder = os.path.join(self.work, program)
        os.mkdir(folder)
        source = os.path.join(BUILD, "single", problem, program + ".cpp")
        shutil.copy(source, folder)
        done = subprocess.run(COMPILE + [program + ".cpp", "-o", program], cwd=folder,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if done.returncode != 0:
            return None, done.stdout.decode(errors="replace")
        return os.path.join(folder, program), ""

    def test_every_deliverable_compiles_alone_and_agrees_with_its_binary(self):
        programs = [(problem, program) for problem, program, _ in single.deliverables()]
        self.assertTrue(programs)
        with concurrent.futures.ThreadPoolExecutor(prepared.jobs()) as pool:
            built = dict(zip(programs, pool.map(lambda pp: self.compile(*pp), programs)))
            for (problem, program), (binary, complaint) in built.items():
                self.assertIsNotNone(binary, f"{program}.cpp alone does not compile:\n"
                                             f"{complaint}")

            # A run the matrix found TL at twice the program's limit, past
            # CPU, is left out without being made again; one it judged on
            # the same input that ended well (its output's SHA-256 kept) is
            # the built binary's run.
            matrix = {name: prepared.matrix_runs(p) for name, p in self.problems.items()}

            def digested(ran):
                """(exit status, the output's SHA-256 or None) of run()'s result."""
                status, output = ran
                return status, None if output is None else prepared.sha256(output)

            def reference_run(problem, program, test, path):
                p = self.problems[problem]
                made, _ = matrix[problem].get((program, test.number), (None, None))
                if made is not None and prepared.firm_timeout(made) and made.cpu > CPU:
                    return None
                if made is None or made.verdict not in ("OK", "WA") or \
                        not same_file(path, p.input_path(test)):
                    return digested(run_reference(program, problem, path))
                return 0, prepared.output_digest(made)

            def compare(case):
                problem, program, test = case
                path = self.inputs[(problem, test.number)]
                reference = reference_run(problem, program, test, path)
                if reference is None or out_of_time(reference[0]):
                    return case, None, None
                return case, reference, digested(run(built[(problem, program)][0], problem, path,
                                                     CPU_SINGLE))

            cases = [(problem, program, t) for problem, program in programs
                     for t in self.problems[problem].tests]
            left_out = collections.Counter()
            for (problem, program, test), reference, alone in pool.map(compare, cases):
                if reference is None:
                    left_out[program] += 1
                    continue
                with self.subTest(program=program, test=test.name):
                    self.assertEqual(alone[0], reference[0], "exit status")
                    self.assertEqual(alone[1], reference[1], "output file (SHA-256)")
        if left_out:
            print(f"\nleft out, the built binary needs over {CPU} s of CPU: " +
                  ", ".join(f"{prog} on {n} tests" for prog, n in sorted(left_out.items())))


class Expansion(unittest.TestCase):
    """The expander inlines the project's headers once, in place."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="single_expand.")
        self.addCleanup(shutil.rmtree, self.dir)

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_headers_inlined_once_in_place(self):
        self.write("common/a.h", '#pragma once\n#include <vector>\nint a();\n')
        self.write("common/b.h", '#pragma once\n#include "a.h"\nint b();')
        main = self.write("prog/main.cpp", '#include <cstdio>\n#include "../common/b.h"\n'
                                           '#include "../common/a.h" // again\nint main() {}\n')
        self.assertEqual(single.expand(main),
                         '#include <cstdio>\n#include <vector>\nint a();\nint b();\n'
                         'int main() {}\n')

    def test_include_with_a_block_comment_is_inlined(self):
        self.write("common/x.h", "int x;\n")
        main = self.write("prog/main.cpp", '#include "../common/x.h" /* why */\nint y;\n')
        self.assertEqual(single.expand(main), "int x;\nint y;\n")

    def test_missing_or_unreadable_include_is_refused(self):
        for line in ['#include "nowhere.h"\n', '#include "a.h" b\n']:
            with self.subTest(line=line):
                main = self.write("prog/main.cpp", line)
                with self.assertRaises(single.SingleError):
                    single.expand(main)


if __name__ == "__main__":
    unittest.main()
