"""The model's pure rules on tables: what the judge makes of a run's
ending (verdict, figures, message), how a run reads against its time
limits, which tests and groups a group's points need (the score, the Kattis
and Polygon exports and stress ask the same function), the verdict names
of the export targets."""
import os
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from exports.kattis import export_kattis  # noqa: E402
from exports.polygon import export_polygon  # noqa: E402
from matrix import runner  # noqa: E402
from model import package  # noqa: E402
from model import score  # noqa: E402
from model import timing  # noqa: E402
from model import verdict  # noqa: E402
from sandbox import judge  # noqa: E402
from sandbox.classify import Ending, classify  # noqa: E402
from sandbox.watch import Report  # noqa: E402

LIMITS = judge.Limits(cpu=1.0, memory_mb=64, output_mb=1, stderr_mb=1, processes=4)


def guard(status="exited:0", limit="none", output="ok", cpu=0.01, wall=0.02, memory_kb=1500,
          tasks=1, refused="none"):
    return Report(cpu, wall, memory_kb, tasks, status, limit, output, refused)


def plain(status, cpu=0.1, usage_kb=2000, **more):
    return dict(guarded=False, status=status, usage_cpu=cpu, usage_kb=usage_kb, **more)


# what the judge read off a run (Ending's fields) -> verdict, message, CPU
# seconds, memory KiB, under LIMITS
ENDINGS = [
    ("the guard's sums are the memory, not the group's count",
     dict(report=guard(), group_peak_kb=9000, output=b"42\n"), "OK", "", 0.01, 1500),
    ("the group's count where its limit ended the run",
     dict(report=guard(status="signaled:9"), out_of_memory=True, group_peak_kb=65536),
     "ML", "64 MiB resident, stopped at the limit of 64 MiB", 0.01, 65536),
    ("the guard stopped it at the memory limit",
     dict(report=guard(status="signaled:9", limit="memory", memory_kb=66000)),
     "ML", "64 MiB resident, stopped at the limit of 64 MiB", 0.01, 66000),
    ("over the limit, ended by itself",
     dict(report=guard(memory_kb=70000), output=b"1\n"), "ML", "68 MiB resident", 0.01, 70000),
    ("memory before time",
     dict(report=guard(status="signaled:9", limit="cpu", cpu=1.2, memory_kb=70000)),
     "ML", "68 MiB resident", 1.2, 70000),
    ("the guard stopped it at the CPU limit",
     dict(report=guard(status="signaled:9", limit="cpu", cpu=1.02, wall=1.5)),
     "TL", "1.02 s of CPU, 1.50 s of wall time", 1.02, 1500),
    ("the guard stopped it at the wall limit",
     dict(report=guard(status="signaled:9", limit="wall", cpu=0.1, wall=3.0)),
     "TL", "0.10 s of CPU, 3.00 s of wall time", 0.1, 1500),
    ("over the CPU limit, ended well",
     dict(report=guard(cpu=1.01), output=b"1\n"), "TL", "1.01 s of CPU, 0.02 s of wall time",
     1.01, 1500),
    ("at the CPU limit is in time",
     dict(report=guard(cpu=1.0), output=b"1\n"), "OK", "", 1.0, 1500),
    ("SIGXCPU is the soft CPU limit",
     dict(report=guard(status="signaled:24", cpu=0.99)), "TL",
     "0.99 s of CPU, 0.02 s of wall time", 0.99, 1500),
    ("SIGKILL at the CPU limit is its hard limit",
     dict(report=guard(status="signaled:9", cpu=1.0)), "TL",
     "1.00 s of CPU, 0.02 s of wall time", 1.0, 1500),
    ("SIGKILL before it is the program's",
     dict(report=guard(status="signaled:9", cpu=0.5)), "RE", "killed by SIGKILL (9)", 0.5, 1500),
    ("the judge stopped it over the standard error limit",
     dict(report=guard(status="signaled:9"), stopped="stderr"), "RE",
     "standard error limit exceeded (1 MiB)", 0.01, 1500),
    ("SIGXFSZ is the output limit",
     dict(report=guard(status="signaled:25")), "RE", "output limit exceeded (1 MiB)", 0.01, 1500),
    ("an exit status, with the last line of standard error",
     dict(report=guard(status="exited:3"), stderr_tail="first\n" + "x" * 250 + "\n"), "RE",
     "exit status 3: " + "x" * 200, 0.01, 1500),
    ("a signal at the process limit says so",
     dict(report=guard(status="signaled:11", tasks=4)), "RE",
     "killed by SIGSEGV (11) (the process limit of 4 was reached)", 0.01, 1500),
    ("the process group's limit says so too",
     dict(report=guard(status="exited:1"), process_limit=True), "RE",
     "exit status 1 (the process limit of 4 was reached)", 0.01, 1500),
    ("an unknown signal",
     dict(report=guard(status="signaled:77")), "RE", "killed by signal (77)", 0.01, 1500),
    ("no output file", dict(report=guard(output="none")), "RE", "no output file", 0.01, 1500),
    ("an output file that is a link",
     dict(report=guard(output="symlink")), "RE", "the output file is a symbolic link", 0.01, 1500),
    ("an output file with other links",
     dict(report=guard(output="links")), "RE", "the output file has other links", 0.01, 1500),
    ("an output that is no regular file",
     dict(report=guard(output="irregular")), "RE", "the output file is not a regular file",
     0.01, 1500),
    ("an output file the guard cannot open",
     dict(report=guard(output="error:13")), "RE",
     "the output file cannot be opened: Permission denied", 0.01, 1500),
    ("an output over its limit",
     dict(report=guard(), output=b"7" * ((1 << 20) + 1)), "RE", "output limit exceeded (1 MiB)",
     0.01, 1500),
    ("an output at its limit",
     dict(report=guard(), output=b"7" * (1 << 20)), "OK", "", 0.01, 1500),
    ("no report: the judge stopped it",
     dict(stopped="TL", wall=3.1), "TL", "0.00 s of CPU, 3.10 s of wall time", 0.0, 0),
    ("no report: the judge stopped it, the CPU time the guard's end line holds",
     dict(stopped="TL", wall=3.1, guard_cpu=0.4), "TL", "0.40 s of CPU, 3.10 s of wall time",
     0.4, 0),
    ("a call the policy refused",
     dict(report=guard(status="signaled:9", refused="socket()")), "RE",
     "the program called socket(), which the judge does not allow", 0.01, 1500),
    ("a refused call before memory and time",
     dict(report=guard(status="signaled:9", cpu=1.2, memory_kb=70000,
                       refused="clone() for a new process")), "RE",
     "the program called clone() for a new process, which the judge does not allow", 1.2, 70000),
    ("no report: the memory group's limit ended the guard too",
     dict(out_of_memory=True, guard_cpu=0.03, group_peak_kb=32 * 1024), "ML",
     "32 MiB resident, stopped at the limit of 64 MiB", 0.03, 32 * 1024),
    ("without the guard: the largest of the judge's samples, the group's and the kernel's",
     plain(0, sampled_kb=3000, group_peak_kb=2500, output_status="ok", output=b"1\n"),
     "OK", "", 0.1, 3000),
    ("without the guard: the kernel's figure",
     plain(0, usage_kb=4000, sampled_kb=3000, output_status="ok", output=b"1\n"),
     "OK", "", 0.1, 4000),
    ("without the guard: stopped by the judge at the time limit",
     plain(9, stopped="TL", wall=3.0), "TL", "0.10 s of CPU, 3.00 s of wall time", 0.1, 2000),
    ("without the guard: stopped by the judge over the memory limit",
     plain(9, stopped="ML", sampled_kb=70000), "ML",
     "68 MiB resident, stopped at the limit of 64 MiB", 0.1, 70000),
    ("without the guard: SIGXCPU", plain(24, cpu=0.9), "TL",
     "0.90 s of CPU, 0.00 s of wall time", 0.9, 2000),
    ("without the guard: an exit status", plain(2 << 8), "RE", "exit status 2", 0.1, 2000),
    ("without the guard: no output file", plain(0), "RE", "no output file", 0.1, 2000),
]


class Endings(unittest.TestCase):
    def test_every_ending_reads_as_its_verdict_figures_and_message(self):
        for name, fields, *expected in ENDINGS:
            with self.subTest(name):
                run = classify(Ending(**fields), LIMITS)
                self.assertEqual([run.verdict, run.message, run.cpu, run.rss_kb], expected)
                self.assertEqual(run.output, fields.get("output") if run.verdict == "OK"
                                 else None)

    def test_a_guard_without_a_report_that_no_limit_explains_is_the_sandbox_failing(self):
        for fields, shown in [(dict(report_text="bwrap: cannot mount"), "bwrap: cannot mount"),
                              (dict(stderr_tail="no guard\n"), "no guard")]:
            with self.subTest(shown):
                with self.assertRaisesRegex(RuntimeError, f"^the sandbox failed: {shown}$"):
                    classify(Ending(**fields), LIMITS)


# verdict, CPU s, wall s, problem's CPU limit, the run's CPU limit ->
# verdict at the problem's limit, at the extended limit, stopped by the wall
# clock, retry, trusted from the cache
READINGS = [
    ("OK", 0.05, 0.06, 1.0, 1.0, "OK", None, False, False, True),
    ("OK", 0.66, 0.70, 1.0, 1.0, "OK", None, False, False, True),
    ("OK", 0.67, 0.70, 1.0, 1.0, "OK", None, False, False, False),   # within MARGIN
    ("OK", 1.50, 1.60, 1.0, 2.0, "TL", "OK", False, False, False),   # passes at twice only
    ("OK", 1.51, 1.60, 1.0, 2.0, "TL", "OK", False, False, True),
    ("WA", 1.20, 1.30, 1.0, 2.0, "TL", "WA", False, False, False),
    ("WA", 0.90, 1.00, 1.0, 2.0, "WA", "WA", False, False, False),
    ("OK", 1.00, 1.10, 1.0, 2.0, "OK", "OK", False, False, False),   # at the limit is in time
    ("TL", 1.00, 1.01, 1.0, 1.0, "TL", None, False, False, False),
    ("TL", 1.00, 3.00, 1.0, 1.0, "TL", None, False, False, False),   # its CPU time ran out
    ("TL", 0.30, 3.00, 1.0, 1.0, "TL", None, True, True, False),     # a busy machine
    ("TL", 0.30, 2.99, 1.0, 1.0, "TL", None, False, False, True),
    ("TL", 0.30, 5.00, 1.0, 2.0, "TL", "TL", True, True, False),
    ("TL", 0.30, 4.99, 1.0, 2.0, "TL", "TL", False, False, True),
    ("TL", 1.00, 5.00, 1.0, 2.0, "TL", "TL", True, False, False),    # past the limit: no retry
    ("TL", 1.80, 5.00, 1.0, 2.0, "TL", "TL", True, False, True),
    ("TL", 2.00, 2.01, 1.0, 2.0, "TL", "TL", False, False, True),
    ("RE", 0.00, 0.01, 1.0, 1.0, "RE", None, False, False, True),
    ("ML", 0.40, 0.50, 1.0, 2.0, "ML", "ML", False, False, True),
]


class Timing(unittest.TestCase):
    def test_runs_read_against_their_limits(self):
        for v, cpu, wall, problem_cpu, run_cpu, *expected in READINGS:
            with self.subTest(verdict=v, cpu=cpu, wall=wall, run_cpu=run_cpu):
                r = timing.classify(v, cpu, wall, problem_cpu, run_cpu)
                self.assertEqual([r.verdict, r.extended, r.stopped_by_wall, r.retry, r.trusted],
                                 expected)

    def test_limits_derived_from_the_cpu_limit(self):
        self.assertEqual(timing.wall_limit(1.0), 3.0)
        self.assertEqual(timing.wall_limit(2.5), 6.0)
        self.assertEqual(timing.run_cpu_limit(1.5, False), 1.5)
        self.assertEqual(timing.run_cpu_limit(1.5, True), 3.0)
        self.assertEqual(judge.Limits(cpu=2.0).wall, 5.0)
        # slowest passing run -> recommended limit, rounded up to a tenth
        for cpu, limit in [(0.01, 0.1), (0.05, 0.1), (0.3, 0.6), (0.31, 0.7), (1.0, 2.0)]:
            with self.subTest(cpu=cpu):
                self.assertEqual(timing.recommended_limit(cpu), limit)
        self.assertFalse(timing.near_limit(0.66, 1.0))
        self.assertTrue(timing.near_limit(0.67, 1.0))
        self.assertFalse(timing.near_limit(1.0, 1.5))

    def test_a_run_the_wall_clock_stopped_is_made_again_twice_at_most(self):
        with tempfile.TemporaryDirectory() as work:
            p = problem(["only"], [["only"]])
            p.build = work
            os.makedirs(p.test_dir)
            for path in (p.input_path(p.tests[0]), p.answer_path(p.tests[0])):
                with open(path, "w") as f:
                    f.write("1\n")
            busy = judge.Run(verdict="TL", cpu=0.1, wall=3.5)
            # the runs the judge gives in turn -> runs made, the verdict kept
            cases = [([busy] * 5, 3, "TL"),
                     ([busy, judge.Run(verdict="OK", cpu=0.1, wall=0.2, output=b"1\n")], 2, "OK"),
                     ([judge.Run(verdict="TL", cpu=1.2, wall=3.5)] * 5, 1, "TL")]
            saved = judge.execute
            try:
                for runs, made, kept in cases:
                    with self.subTest(made=made, kept=kept):
                        given = iter(runs)
                        calls = []
                        judge.execute = lambda *args: calls.append(args) or next(given)
                        run, cpu_limit = judge.judge_one(p, "main", p.tests[0], "checker", False)
                        self.assertEqual((len(calls), run.verdict, cpu_limit), (made, kept, 1.0))
            finally:
                judge.execute = saved


    def test_a_languages_time_factor_sets_its_programs_limit(self):
        """A Python program runs under the limit times its language's factor
        and is read against that limit, the recommended limit taking its
        time divided by the factor; a C++ program keeps the limit."""
        with tempfile.TemporaryDirectory() as work:
            p = problem(["only"], [["only"]])
            p.build, p.programs_dir = work, os.path.join(work, "programs")
            p.time_factors = {"python3": 5.0}
            os.makedirs(p.test_dir)
            os.makedirs(p.programs_dir)
            open(os.path.join(p.programs_dir, "slow.py"), "w").close()
            for path in (p.input_path(p.tests[0]), p.answer_path(p.tests[0])):
                with open(path, "w") as f:
                    f.write("1\n")
            saved = judge.execute
            # program, may be TL -> the CPU limit it runs under, its verdict
            # after 3 s of CPU
            cases = [("slow", False, 5.0, "OK"), ("slow", True, 10.0, "OK"),
                     ("main", False, 1.0, "TL"), ("main", True, 2.0, "TL")]
            try:
                for prog, extended, limit, verdict in cases:
                    with self.subTest(program=prog, extended=extended):
                        calls = []

                        def execute(binary, name, given, limits):
                            calls.append(limits.cpu)
                            over = limits.cpu < 3.0
                            return judge.Run(verdict="TL" if over else "OK", wall=3.1,
                                             cpu=limits.cpu if over else 3.0, output=b"1\n")
                        judge.execute = execute
                        run, cpu_limit = judge.judge_one(p, prog, p.tests[0], "checker",
                                                         extended)
                        self.assertEqual((calls[0], cpu_limit, run.verdict),
                                         (limit, limit, verdict))
            finally:
                judge.execute = saved
            results = {"slow": {1: judge.Run(verdict="OK", cpu=3.0)},
                       "main": {1: judge.Run(verdict="OK", cpu=0.1)}}
            for prog in results:
                expect(p, prog, {"only": ("OK", "-")}, 100, 100)
            self.assertEqual(runner.recommend(p, ["main", "slow"], results)[:3],
                             (1.2, 0.6, "slow"))


def problem(groups, tests):
    """groups: names, the last complete; tests: the groups of each test."""
    p = package.Problem(name="made_up", root="", build="", main="main", groups=groups)
    p.points = {g: 100 // len(groups) + (100 % len(groups) if g == groups[-1] else 0)
                for g in groups}
    p.tests = [package.Test(n, gs, f"sample {n:02d}", n) for n, gs in enumerate(tests, 1)]
    return p


# groups, each test's groups -> per group: the tests its points depend on,
# the groups it needs as well
GROUPS = [
    (["small", "medium", "full"], [["small"], ["medium"], ["full"], ["small", "medium"]],
     {"small": ([1, 4], []), "medium": ([2, 4], []), "full": ([1, 2, 3, 4], ["small", "medium"])}),
    (["a", "b", "c", "full"], [["a", "b"], ["b"], ["c"], ["full"]],
     {"a": ([1], []), "b": ([1, 2], ["a"]), "c": ([3], []),
      "full": ([1, 2, 3, 4], ["a", "b", "c"])}),
    (["only"], [["only"], ["only"]], {"only": ([1, 2], [])}),
    (["a", "b", "full"], [["a", "b"], ["full"]],
     {"a": ([1], []), "b": ([1], ["a"]), "full": ([1, 2], ["a", "b"])}),
]


def expect(p, program, cells, low, high):
    """cells: per group (permitted, required) as verdicts.txt gives them."""
    p.expectations[program] = {
        g: package.Expectation(set(permitted.split(",")),
                               set() if required == "-" else set(required.split(",")), "", 1)
        for g, (permitted, required) in cells.items()}
    p.scores[program] = package.ScoreRange(low, high, 1)


class Groups(unittest.TestCase):
    def test_tests_and_groups_a_group_needs(self):
        for groups, tests, needs in GROUPS:
            p = problem(groups, tests)
            self.assertEqual(score.complete(p), groups[-1])
            for g, (numbers, required) in needs.items():
                with self.subTest(groups=groups, group=g):
                    self.assertEqual([t.number for t in score.tests_of(p, g)], numbers)
                    self.assertEqual(score.required_groups(p, g), required)

    def test_kattis_scores_follow_the_required_groups(self):
        p = problem(["a", "b", "c", "full"], [["a", "b"], ["b"], ["c"], ["full"]])
        expect(p, "main", {g: ("OK", "-") for g in p.groups}, 100, 100)
        # fails on group a only: every group that needs a earns nothing
        expect(p, "fails_a", {"a": ("OK,WA", "WA"), "b": ("OK,WA", "-"), "c": ("OK", "-"),
                              "full": ("OK,WA", "-")}, 25, 25)
        expect(p, "maybe_b", {"a": ("OK", "-"), "b": ("OK,TL", "-"), "c": ("OK", "-"),
                              "full": ("OK", "-")}, 50, 100)
        # must fail on some test, no group says which: only the complete
        # group, which holds every test, surely earns nothing
        expect(p, "fails_somewhere", dict({g: ("OK,WA", "-") for g in p.groups},
                                          any=("OK,WA", "WA")), 0, 75)
        scores = {prog: [export_kattis.group_score(p, prog, g) for g in p.groups]
                  for prog in p.expectations}
        self.assertEqual(scores, {"main": ["25", "25", "25", "25"],
                                  "fails_a": ["0", "0", "25", "0"],
                                  "maybe_b": ["25", "[0, 25]", "25", "[0, 25]"],
                                  "fails_somewhere": ["[0, 25]", "[0, 25]", "[0, 25]", "0"]})

    def test_polygon_groups_cover_their_tests_once(self):
        p = problem(["a", "b", "c", "full"], [["a", "b"], ["b"], ["c"], ["full"]])
        deps, own = export_polygon.group_dependencies(p)
        self.assertEqual(deps, {"a": [], "b": ["a"], "c": [], "full": ["a", "b", "c"]})
        self.assertEqual(own, {"a": {1}, "b": {2}, "c": {3}, "full": {4}})


# what verdicts.txt says of a program on every group (permitted, required)
# -> its Polygon tag, its Kattis submission folder (None: none fits)
PLACES = [
    (("OK", "-"), "accepted", "accepted"),
    (("OK,WA", "WA"), "wrong-answer", "wrong_answer"),
    (("OK,TL", "TL"), "time-limit-exceeded", "time_limit_exceeded"),
    (("OK,ML", "ML"), "memory-limit-exceeded", "run_time_error"),
    (("OK,RE", "RE"), "rejected", "run_time_error"),
    (("OK,TL,ML", "TL"), "time-limit-exceeded-or-memory-limit-exceeded", "rejected"),
    (("OK,WA,TL", "WA,TL"), "rejected", "rejected"),
    (("OK,WA", "-"), None, None),
]


class Places(unittest.TestCase):
    def test_each_program_gets_the_tag_and_folder_its_verdicts_imply(self):
        p = problem(["a", "full"], [["a"], ["full"]])
        expect(p, "main", {g: ("OK", "-") for g in p.groups}, 100, 100)
        self.assertEqual(export_polygon.tag_of(p, "main"), "main")
        self.assertEqual(export_kattis.folder_of(p, "main"), "accepted")
        for (permitted, required), tag, folder in PLACES:
            with self.subTest(permitted=permitted, required=required):
                expect(p, "other", {g: (permitted, required) for g in p.groups}, 0, 100)
                del p.scores["other"]   # no score: only the verdicts decide
                for place, want in ((export_polygon.tag_of, tag),
                                    (export_kattis.folder_of, folder)):
                    if want is None:
                        with self.assertRaises(export_polygon.ExportError):
                            place(p, "other")
                    else:
                        self.assertEqual(place(p, "other"), want)

    def test_the_polygon_groups_of_a_group_without_tests_of_its_own(self):
        # b holds exactly a's tests: it depends on nothing and holds them itself
        p = problem(["a", "b", "full"], [["a", "b"], ["full"]])
        self.assertEqual(export_polygon.group_dependencies(p),
                         ({"a": [], "b": [], "full": ["a", "b"]}, {"a": {1}, "b": {1}, "full": {2}}))
        # b holds exactly the tests of a and c: it cannot depend on both
        p = problem(["a", "c", "b", "full"], [["a", "b"], ["c", "b"], ["full"]])
        self.assertEqual(export_polygon.group_dependencies(p),
                         ({"a": [], "c": [], "b": [], "full": ["a", "c", "b"]},
                          {"a": {1}, "c": {2}, "b": {1, 2}, "full": {3}}))
        # a holds every test: the complete group holds them itself
        p = problem(["a", "full"], [["a"], ["a"]])
        self.assertEqual(export_polygon.group_dependencies(p),
                         ({"a": [], "full": []}, {"a": {1, 2}, "full": {1, 2}}))
        # the complete group holds nothing beyond the others
        p = problem(["a", "b", "full"], [["a"], ["b"]])
        with self.assertRaises(export_polygon.ExportError):
            export_polygon.group_dependencies(p)


class Verdicts(unittest.TestCase):
    def test_kattis_names_and_the_order_of_verdicts(self):
        self.assertEqual(export_kattis.kattis(["ML", "OK", "TL"]), ["AC", "TLE", "RTE"])
        self.assertEqual(verdict.in_order({"ML", "OK", "WA"}), ["OK", "WA", "ML"])


class Rooms(unittest.TestCase):
    """The rooms of tools/ import one another without a circle: a room's
    code can be read knowing only the rooms below it."""

    def test_no_circle(self):
        import ast
        tools = os.path.join(ROOT, "tools")
        rooms = {d for d in os.listdir(tools)
                 if os.path.exists(os.path.join(tools, d, "__init__.py"))}
        below = {room: set() for room in rooms}
        for room in rooms:
            for folder, _, files in os.walk(os.path.join(tools, room)):
                for name in (f for f in files if f.endswith(".py")):
                    with open(os.path.join(folder, name)) as f:
                        tree = ast.parse(f.read())
                    for node in ast.walk(tree):
                        names = ([node.module] if isinstance(node, ast.ImportFrom)
                                 and node.module and node.level == 0 else
                                 [a.name for a in node.names] if isinstance(node, ast.Import)
                                 else [])
                        below[room] |= {n.split(".")[0] for n in names} & rooms - {room}

        def reach(room, path):
            for other in sorted(below[room]):
                self.assertNotIn(other, path, f"a circle of rooms: {' -> '.join(path + [other])}")
                reach(other, path + [other])
        for room in sorted(rooms):
            reach(room, [room])


if __name__ == "__main__":
    unittest.main()
