"""The runner's cache (what a result's key covers, what is kept and
measured again) and its limit advice, on made-up results. The runner on a
real package (cache, progress line, tables, HTML report opened in headless
Chromium) is tested by a problem's own package/<problem>/tools_test.py."""
import hashlib
import os
import sys
import tempfile
import types
import unittest
from unittest import mock

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from toolcases import write  # noqa: E402
from sandbox import judge  # noqa: E402
from sandbox import setup as machine  # noqa: E402
from model import package  # noqa: E402
from cluster import runcache  # noqa: E402
from matrix import runner  # noqa: E402


class Cache(unittest.TestCase):
    def test_the_last_few_results_of_a_run_are_kept(self):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "runs.json")
            limits = judge.Limits(cpu=1.0)
            # One run under six keys in turn (six limits, say), then under
            # each again: the last KEPT are known, the older ones are not.
            keys = [f"key{i}" for i in range(6)]
            for key in keys:
                cache = runcache.Cache(path)
                self.assertIsNone(cache.get(key, limits))
                cache.put(key, "made_up", "made_up/made_up_alt/01", judge.Run(cpu=0.01), 1.0)
                cache.save({"made_up"})
            known = [key for key in keys if runcache.Cache(path).get(key, limits) is not None]
            # The current one and three earlier, as the README says.
            self.assertEqual(known, keys[-4:])
            # The newest taken from the cache again: still the same four.
            cache = runcache.Cache(path)
            self.assertIsNotNone(cache.get(keys[-1], limits))
            cache.save({"made_up"})
            known = [key for key in keys if runcache.Cache(path).get(key, limits) is not None]
            self.assertEqual(known, keys[-4:])

    def test_a_cells_key_is_its_programs_run_to_the_limit_it_is_judged_at(self):
        """The matrix's key of a cell: the program's run under its language's
        limits, extended for a program that may be TL."""
        with tempfile.TemporaryDirectory() as work:
            files = {}
            for name in ("slow", "fast", "in", "ans", "checker"):
                files[name] = os.path.join(work, name)
                write(files[name], name)
            own = {"slow": judge.Limits(cpu=1.0), "fast": judge.Limits(cpu=2.5)}
            p = types.SimpleNamespace(
                name="made_up", checker=files["checker"], binary=files.get,
                input_path=lambda t: files["in"], answer_path=lambda t: files["ans"],
                limits_for=own.get, may_time_out=lambda prog: prog == "slow")
            digest = runcache.Digests()
            for prog, cpu in (("slow", 2.0), ("fast", 2.5)):
                with self.subTest(program=prog):
                    self.assertEqual(
                        runcache.cell_key(digest, p, prog, None, "mode"),
                        runcache.run_key(digest, "made_up", files[prog], files["in"],
                                         files["ans"], files["checker"],
                                         judge.Limits(cpu=cpu), "mode"))

    def test_key_covers_the_code_that_judges(self):
        covered = {os.path.relpath(path, os.path.join(ROOT, "tools"))
                   for path in runcache.CODE_SOURCES}
        self.assertLessEqual({"sandbox/judge.py", "model/timing.py", "matrix/runner.py",
                              "cluster/runcache.py"}, covered)
        with tempfile.TemporaryDirectory() as work:
            files = {}
            for name in ("bin", "in", "ans", "checker", "judge.py", "runner.py"):
                files[name] = os.path.join(work, name)
                write(files[name], name)
            saved = runcache.CODE_SOURCES
            runcache.CODE_SOURCES = [files["judge.py"], files["runner.py"]]
            try:
                def key(limits=judge.Limits()):
                    return runcache.run_key(runcache.Digests(), "made_up", files["bin"],
                                            files["in"], files["ans"], files["checker"], limits)
                before = key()
                self.assertEqual(key(), before)
                self.assertNotEqual(key(judge.Limits(memory_mb=128)), before)
                for name in ("judge.py", "runner.py", "checker", "ans", "in", "bin"):
                    with self.subTest(changed=name):
                        write(files[name], "changed " + name)
                        self.assertNotEqual(key(), before)
                        before = key()
            finally:
                runcache.CODE_SOURCES = saved

    def test_results_survive_a_save_and_only_the_problems_run_are_replaced(self):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "cache", "runs.json")
            limits = judge.Limits(cpu=1.0)
            cache = runcache.Cache(path)
            run = runcache.Result(verdict="WA", message="m", cpu=0.1, wall=0.2, rss_kb=5,
                                  output=b"\0out", at_double="OK")
            cache.put("k1", "one", "one/prog/01", run, 2.0)
            cache.put("k2", "two", "two/prog/01", runcache.Result(cpu=0.05), 1.0)
            cache.save({"one", "two"})
            again = runcache.Cache(path)
            self.assertEqual(again.get("k1", limits), run)
            self.assertEqual((again.runs["k1"]["cpu_limit"], again.runs["k1"]["problem"]),
                             (2.0, "one"))
            self.assertEqual((again.estimate("one/prog/01"), again.estimate("none")), (0.1, None))
            self.assertIsNone(runcache.Cache(path, fresh=True).get("k1", limits))
            before = os.stat(path).st_ino
            again.save({"one"})      # nothing new: the file stays as it is
            self.assertEqual(os.stat(path).st_ino, before)
            third = runcache.Cache(path)
            third.put("k3", "one", "one/prog/02", runcache.Result(cpu=0.3), 1.0)
            third.save({"one"})      # one's unused results go, two's stay
            self.assertEqual(set(runcache.Cache(path).runs), {"k2", "k3"})
            with open(path, "w") as f:
                f.write("{")
            self.assertEqual(runcache.Cache(path).runs, {})

    def test_a_scripts_key_covers_its_interpreter(self):
        with tempfile.TemporaryDirectory() as work:
            files = {}
            for name in ("prog.py", "in", "ans", "checker", "python"):
                files[name] = os.path.join(work, name)
                write(files[name], name)

            def key():
                with mock.patch.object(machine, "PYTHON", [files["python"], "-I"]):
                    return runcache.run_key(runcache.Digests(), "made_up", files["prog.py"],
                                            files["in"], files["ans"], files["checker"],
                                            judge.Limits())
            before = key()
            self.assertEqual(key(), before)
            write(files["python"], "another interpreter")
            self.assertNotEqual(key(), before)

    def test_key_covers_the_isolation_mode(self):
        with tempfile.TemporaryDirectory() as work:
            for name in ("bin", "in", "ans", "checker"):
                write(os.path.join(work, name), name)
            saved = getattr(judge, "sandbox", None)
            keys = []
            # The mode decides, not the function that says it: each function
            # is kept alive, so that none takes the place of another in memory.
            says = [lambda mode=mode: mode for mode in ("full", "degraded", "full")]
            try:
                for say in says:
                    judge.sandbox = say
                    keys.append(runcache.run_key(runcache.Digests(), "made_up",
                                                 *(os.path.join(work, n) for n in
                                                   ("bin", "in", "ans", "checker")),
                                                 judge.Limits()))
            finally:
                judge.sandbox = saved
            self.assertNotEqual(keys[0], keys[1])
            self.assertEqual(keys[0], keys[2])

    def test_a_files_digest_is_the_same_read_or_remembered(self):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "file")
            write(path, "text")
            digests = runcache.Digests()
            want = hashlib.sha256(b"text").hexdigest()
            self.assertEqual([digests(path), digests(path)], [want, want])

    def test_results_near_the_limit_are_measured_again(self):
        limits = judge.Limits(cpu=1.0)
        # verdict, CPU seconds, wall seconds, CPU limit of the run, trusted
        cases = [
            ("OK", 0.05, 0.06, 1.0, True),
            ("OK", 0.66, 0.70, 1.0, True),
            ("OK", 0.67, 0.70, 1.0, False),
            ("OK", 0.95, 0.99, 1.0, False),
            ("TL", 1.00, 1.01, 1.0, False),   # a TL at the limit itself
            ("TL", 1.40, 1.50, 2.0, False),   # run to twice the limit, needed 1.4 s
            ("TL", 2.00, 2.01, 2.0, True),    # needed more than twice the limit
            ("TL", 0.30, 5.00, 2.0, False),   # stopped by the wall clock: busy machine
            ("TL", 1.80, 5.00, 2.0, True),    # so, but past 1.5 times the limit already
            ("RE", 0.00, 0.01, 1.0, True),
        ]
        for verdict, cpu, wall, cpu_limit, trusted in cases:
            with self.subTest(verdict=verdict, cpu=cpu, wall=wall):
                record = {"verdict": verdict, "cpu": cpu, "wall": wall, "cpu_limit": cpu_limit}
                self.assertEqual(runcache.trusted(record, limits), trusted)


class Advice(unittest.TestCase):
    """Recommended limit and warnings on made-up results."""

    def test_recommended_limit_and_warnings(self):
        with tempfile.TemporaryDirectory() as work:
            p = package.Problem(name="demo", root="", build=work, main="main",
                                groups=["small", "full"])
            os.makedirs(p.test_dir)
            p.tests = [package.Test(1, ["small"], "sample 01", 1),
                       package.Test(2, ["full"], "sample 02", 2),
                       package.Test(3, ["full"], "generator big", 3)]
            for t, text in zip(p.tests, ["1\n", "2\n", "2\n"]):
                write(p.input_path(t), text)

            def expect(permitted, required=""):
                return package.Expectation(set(permitted.split(",")),
                                           set(required.split(",")) - {""}, "why", 0)
            p.expectations = {"main": {"small": expect("OK"), "full": expect("OK")},
                              "slow": {"small": expect("OK"), "full": expect("OK,TL", "TL")}}
            results = {"main": {1: judge.Run(cpu=0.1), 2: judge.Run(cpu=0.7),
                                3: judge.Run(cpu=0.3)},
                       "slow": {1: judge.Run(cpu=0.1), 2: judge.Run(verdict="TL", cpu=1.3),
                                3: judge.Run(verdict="TL", cpu=2.0)}}
            results["slow"][2].at_double = "OK"
            results["slow"][3].at_double = "TL"
            self.assertEqual(runner.recommend(p, ["main", "slow"], results)[:3],
                             (1.4, 0.7, "main"))
            self.assertEqual(runner.review(p, ["main", "slow"], results, runcache.Digests()), [
                "demo: the time limit of 1 s is below the recommended 1.4 s "
                "(2 x 0.70 s, main on test 02)",
                "demo: main would be TL at 0.67 s, within 1.5 of the limit (0.70 s on test 02): "
                "raise the time limit, or make main faster, so that a loaded machine does not "
                "fail it",
                "demo: slow is required to be TL but passes at twice the limit on test 02: "
                "its TL depends on the machine; add a test it takes well over 2 x the limit on "
                "(a larger one, or one on its slow case), or lower the limit",
                "demo: tests 02 and 03 have identical inputs (sample 02; generator big)",
            ])


if __name__ == "__main__":
    unittest.main()
