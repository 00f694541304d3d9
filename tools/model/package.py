"""The files of a problem's package and the tests they make.

package/<problem>/problem.txt   main solution, groups, points, limits, and
                                what the stress and benchmark tools need
                                to know of the problem (below)
package/<problem>/tests.txt     the test plan: one test a line, its groups
                                and its source (a sample or a generator
                                invocation); a test lies in every subtask
                                whose bounds it satisfies, or in the
                                complete group (the last) alone
package/<problem>/verdicts.txt  expected verdicts per program and group
package/<problem>/samples/      hand-written tests
package/<problem>/floors/       benchmark floors: the solutions' input and
                                output calls without their work
Every folder of package/ that holds a problem.txt is a problem.

The keys of problem.txt are the table KEYS below, from which the
parser, its messages, the end of this docstring and the table of
tools/model/README.md come.
The programs are the files of <problem>/ beside package/: NAME.cpp (built
into <build>/bin/NAME) and NAME.py (run by Python 3).
Generated tests land in <build>/package/<problem>/tests/NN.in with the
answer NN.ans and the plan line NN.plan beside each."""
import dataclasses
import os
import re
from dataclasses import dataclass, field
from typing import Callable, Dict, List, Set, Tuple

import cli
from model.run import Limits
from model.verdict import VERDICTS, Verdict

ROOT = cli.ROOT
PACKAGE_DIR = cli.PACKAGE


def problems(package_dir=PACKAGE_DIR):
    """The problems: the folders of package_dir that hold a problem.txt."""
    return sorted(name for name in os.listdir(package_dir)
                  if os.path.isfile(os.path.join(package_dir, name, "problem.txt")))


def chosen(package_dir, names):
    """The problems a command works on: the names given, else every problem
    of package_dir."""
    known = problems(package_dir)
    unknown = [name for name in names or [] if name not in known]
    if unknown:
        raise PackageError(f"no problem {', '.join(unknown)} in {shown(package_dir)}; "
                           f"the problems are {', '.join(known)}")
    return list(names or known)


def shown(path):
    """A path as messages show it: relative to the working directory when
    it lies below it."""
    relative = os.path.relpath(path)
    return path if relative.startswith("..") else relative


class PackageError(Exception):
    pass


@dataclass
class Test:
    number: int
    groups: List[str]
    source: str          # "sample NAME" or "generator ARGS..."
    line: int            # line of the plan
    example: bool = False  # shown to contestants in the statement

    @property
    def name(self):
        return f"{self.number:02d}"


@dataclass
class Expectation:
    permitted: Set[str]
    required: Set[str]
    reason: str
    line: int


@dataclass
class ScoreRange:
    low: int
    high: int
    line: int

    def __str__(self):
        return str(self.low) if self.low == self.high else f"{self.low}-{self.high}"


PYTHON = "python3"
LANGUAGES = {".cpp": "cpp", ".py": PYTHON}
LANGUAGE_NAMES = {"cpp": "C++", PYTHON: "Python 3"}  # as a statement names them


@dataclass
class Program:
    name: str
    source: str     # <problem>/NAME.cpp or NAME.py
    language: str   # "cpp" or "python3"

    @property
    def extension(self):
        return os.path.splitext(self.source)[1]


@dataclass
class Problem:
    name: str
    root: str                       # package/<problem>
    build: str                      # <build>
    programs_dir: str = ""          # <problem>/, the programs' sources
    checker_source: str = ""        # the problem's own checker, if any
    main: str = ""
    groups: List[str] = field(default_factory=list)
    points: Dict[str, int] = field(default_factory=dict)   # group -> points
    limits: Limits = field(default_factory=Limits)
    tests: List[Test] = field(default_factory=list)
    # expectations[program][group]; the pseudo-group "any" is all tests together.
    expectations: Dict[str, Dict[str, Expectation]] = field(default_factory=dict)
    # scores[program]: the score (0-100) the program is expected to get
    scores: Dict[str, ScoreRange] = field(default_factory=dict)
    stress_size: str = ""           # generator argument that sets the size
    stress_sizes: List[int] = field(default_factory=list)
    stress_mode: str = ""
    bench_tests: List[Tuple[str, str]] = field(default_factory=list)  # (name, source)
    floors: Dict[str, str] = field(default_factory=dict)              # program -> floor
    time_factors: Dict[str, float] = field(default_factory=dict)      # language -> factor

    def where(self, file, line=None):
        """file:line of a package file, as messages show it."""
        path = shown(os.path.join(self.root, file))
        return f"{path}:{line}" if line is not None else path

    def language(self, program):
        """The language of a program: PYTHON for NAME.py, else "cpp"."""
        return PYTHON if self.binary(program).endswith(".py") else "cpp"

    def time_limit(self, program):
        """The CPU seconds a program's run may take: the problem's limit
        times the factor of the program's language."""
        return self.limits.cpu * self.time_factors.get(self.language(program), 1)

    def limits_for(self, program):
        """The limits of a program's runs, its language's time limit in."""
        return dataclasses.replace(self.limits, cpu=self.time_limit(program))

    def expected_ok(self, program):
        """Whether program is expected OK on every test."""
        cells = self.expectations.get(program, {})
        return bool(cells) and all(e.permitted == {Verdict.OK} for e in cells.values())

    def full_solutions(self):
        """The programs expected OK on every test."""
        return [prog for prog in self.expectations if self.expected_ok(prog)]

    def may_time_out(self, program):
        """Whether verdicts.txt permits program TL on some group: its runs
        go to the extended limit."""
        return any(Verdict.TL in e.permitted for e in self.expectations.get(program, {}).values())

    def built_programs(self):
        """The programs the matrix judges: those of the problem's sources
        that can run (a C++ one once built, a Python one always), the main
        solution first. A binary in the build folder whose source is gone is
        none of them."""
        ready = [prog.name for prog in self.programs()
                 if prog.language == PYTHON or os.path.exists(self.binary(prog.name))]
        return sorted(ready, key=lambda name: (name != self.main, name))

    @property
    def complete(self):
        """The group of the complete problem: the last one."""
        return self.groups[-1]

    def title(self):
        """The statement's title: the first heading ('# Title') of its
        source, statement.md in the package folder."""
        path = os.path.join(self.root, "statement.md")
        if os.path.exists(path):
            with open(path) as f:
                for line in f:
                    if line.startswith("# "):
                        return line[2:].strip()
        raise PackageError(f"{path}: no title (a first line '# Title')")
    # bounds[group]: the group's constraints as the statement shows them
    # (Markdown with TeX math); the validator enforces them
    bounds: Dict[str, str] = field(default_factory=dict)

    @property
    def out_dir(self):
        return os.path.join(self.build, "package", self.name)

    @property
    def test_dir(self):
        return os.path.join(self.out_dir, "tests")

    def tool(self, name):
        return os.path.join(self.out_dir, name)

    def binary(self, program):
        """What the judge runs: the built binary, or a Python program's source."""
        script = os.path.join(self.programs_dir, program + ".py")
        if self.programs_dir and os.path.isfile(script):
            return script
        return os.path.join(self.build, "bin", program)

    def programs(self):
        """Every program of the problem, by name: its source and language."""
        found = []
        folder = self.programs_dir
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            stem, ext = os.path.splitext(name)
            if ext in LANGUAGES:
                found.append(Program(stem, os.path.join(folder, name), LANGUAGES[ext]))
        return found

    @property
    def checker(self):
        """The checker binary in testlib's convention: the problem's own, or
        the token comparison."""
        if self.checker_source:
            return os.path.join(self.out_dir, "checker")
        return os.path.join(self.build, "tools", "checker")

    def checker_comparison(self):
        """The source of the checker's comparison: the problem's own
        checker, or the token comparison."""
        return self.checker_source or os.path.join(ROOT, "tools", "lib", "compare.cpp")

    def input_path(self, test):
        return os.path.join(self.test_dir, test.name + ".in")

    def answer_path(self, test):
        return os.path.join(self.test_dir, test.name + ".ans")

    def tests_in(self, group):
        """The tests the plan lists in group; every test for "any"."""
        return [t for t in self.tests if group == "any" or group in t.groups]


def _lines(path):
    with open(path) as f:
        for number, raw in enumerate(f, 1):
            text = raw.split("#", 1)[0].strip()
            if text:
                yield number, text


def sizes(tokens):
    """Numbers, A..B (every number from A to B) and A..B*F (A, A*F, A*F*F,
    ... up to B)."""
    values = []
    for token in tokens:
        m = re.fullmatch(r"(\d+)(?:\.\.(\d+)(?:\*(\d+))?)?", token)
        if not m or (m.group(3) and (int(m.group(3)) < 2 or int(m.group(1)) < 1)):
            raise ValueError(token)
        low = int(m.group(1))
        high = int(m.group(2) or low)
        if m.group(3):
            while low <= high:
                values.append(low)
                low *= int(m.group(3))
        else:
            values.extend(range(low, high + 1))
    return values


def _source_ok(source):
    kind = source.split()[0] if source else ""
    return kind == "generator" or (kind == "sample" and len(source.split()) == 2)


@dataclass(frozen=True)
class Key:
    """One key of problem.txt: its name, its values as a line shows them,
    what it says, and its reader: read(p, values, text, at) sets it on p,
    where values are the line's words after the key, text the whole line
    and at its file:line; it returns False for values it cannot read (the
    message then shows the line expected) or raises PackageError with a
    message of its own."""
    name: str
    values: str
    help: str
    read: Callable

    @property
    def line(self):
        return f"{self.name} {self.values}"


def _number(text, kind):
    try:
        return kind(text)
    except ValueError:
        return None


def _read_main(p, values, text, at):
    if len(values) != 1:
        return False
    p.main = values[0]


def _read_groups(p, values, text, at):
    if not values:
        return False
    p.groups = values


def _read_points(p, values, text, at):
    if not values or len(values) % 2:
        return False
    for g, v in zip(values[::2], values[1::2]):
        if not v.isdigit():
            raise PackageError(f"{at}: points of {g} must be a number, not '{v}'")
        p.points[g] = int(v)


def _read_time(p, values, text, at):
    cpu = _number(values[0], float) if len(values) == 1 else None
    if cpu is None:
        return False
    p.limits.cpu = cpu


def _read_memory(p, values, text, at):
    mib = _number(values[0], int) if len(values) == 1 else None
    if mib is None:
        return False
    p.limits.memory_mb = mib


def _read_time_factor(p, values, text, at):
    if len(values) != 2:
        return False
    if values[0] not in LANGUAGES.values():
        raise PackageError(f"{at}: unknown language {values[0]} (the "
                           f"languages are {', '.join(LANGUAGES.values())})")
    factor = _number(values[1], float) or 0
    if not 0 < factor < float("inf"):
        raise PackageError(f"{at}: the time factor of {values[0]} must be "
                           f"a positive number, not '{values[1]}'")
    p.time_factors[values[0]] = factor


def _read_output(p, values, text, at):
    mib = _number(values[0], int) if len(values) == 1 else None
    if mib is None:
        return False
    p.limits.output_mb = mib


def _read_processes(p, values, text, at):
    if len(values) != 1 or not values[0].isdigit():
        return False
    p.limits.processes, p.limits.start_processes = int(values[0]), True


def _read_files(p, values, text, at):
    if len(values) != 1 or not values[0].isdigit():
        return False
    p.limits.files = int(values[0])


def _read_stress_size(p, values, text, at):
    if len(values) < 2:
        return False
    try:
        p.stress_size, p.stress_sizes = values[0], sizes(values[1:])
    except ValueError as e:
        raise PackageError(f"{at}: cannot read the size '{e}'")


def _read_stress_mode(p, values, text, at):
    if not values:
        return False
    p.stress_mode = " ".join(values)


def _read_bench_test(p, values, text, at):
    if len(values) < 2 or not _source_ok(" ".join(values[1:])):
        return False
    p.bench_tests.append((values[0], " ".join(values[1:])))


def _read_bench_floor(p, values, text, at):
    if len(values) != 2:
        return False
    p.floors[values[0]] = values[1]


def _read_bounds(p, values, text, at):
    if len(values) < 2:
        return False
    if values[0] in p.bounds:
        raise PackageError(f"{at}: two bounds for group {values[0]}")
    p.bounds[values[0]] = text.split(None, 2)[2]


def _read_checker(p, values, text, at):
    if len(values) != 1:
        return False
    p.checker_source = os.path.join(p.root, values[0])
    if not os.path.isfile(p.checker_source):
        raise PackageError(f"{at}: no checker source {shown(p.checker_source)}")


# The keys of problem.txt, one a line, in the order messages list them.
KEYS = [
    Key("main", "PROGRAM", "the main solution, which writes the answers", _read_main),
    Key("groups", "G1 G2 ...", "the groups in order, the last one the complete problem",
        _read_groups),
    Key("points", "G1 P1 G2 P2 ...", "per group, in order, summing to 100", _read_points),
    Key("time", "SECONDS", "the CPU time limit", _read_time),
    Key("memory", "MIB", "the memory limit", _read_memory),
    Key("time-factor", "LANGUAGE FACTOR", "the time limit of the language's programs is "
        "FACTOR times the problem's (python3 5); every other language has the limit itself",
        _read_time_factor),
    Key("output", "MIB", "the limit of the output file and of any file a run writes "
        "(default 64)", _read_output),
    Key("processes", "N", "programs may start processes, N at most alive at once with their "
        "threads (without it, threads only, 16 at most)", _read_processes),
    Key("files", "N", "descriptors each process may hold (default 64)", _read_files),
    Key("stress-size", "NAME SIZES...", "the generator argument that sets a test's size, and "
        "the sizes stress tries: numbers, A..B (every number), A..B*F (A, A*F, ...)",
        _read_stress_size),
    Key("stress-mode", "MODE ARGS...", "the generator mode stress uses by default",
        _read_stress_mode),
    Key("bench-test", "NAME SOURCE", "a largest test for the benchmark; SOURCE as in the plan "
        "(sample NAME, generator ARGS)", _read_bench_test),
    Key("bench-floor", "PROGRAM FLOOR", "benchmark PROGRAM against FLOOR; required for every "
        "C++ program expected OK everywhere; optional for a Python program, whose times are "
        "measured but not compared with a C++ floor", _read_bench_floor),
    Key("bounds", "GROUP TEXT", "the group's constraints as the statement shows them "
        "(Markdown with TeX math), given for every group, in order, or for none", _read_bounds),
    Key("checker", "SOURCE", "the problem's own checker, a source in its package folder "
        "(tools/lib/checker.h); without it, outputs are compared token by token",
        _read_checker),
]
KEY = {k.name: k for k in KEYS}


def key_help(width=78):
    """The keys as this module's docstring ends with them."""
    import textwrap
    lines = []
    for k in KEYS:
        lines += textwrap.wrap(k.help, width, initial_indent=f"  {k.line:<30}",
                               subsequent_indent=" " * 32, break_long_words=False)
    return "\n".join(lines)


def key_table():
    """The keys as the Markdown table of tools/model/README.md."""
    rows = [f"| `{k.line}` | {k.help} |" for k in KEYS]
    return "\n".join(["| Line | Says |", "|---|---|"] + rows)


__doc__ += "\n\nThe keys of problem.txt, one a line:\n" + key_help()
VERDICT_LINE = "PROGRAM GROUPS PERMITTED REQUIRED REASON"


def load(package_dir, name, build):
    """The problem of package_dir/name, read and checked: each check below
    is one rule of the package. A PackageError tells every error found,
    one a line, each with where it breaks."""
    p = Problem(name=name, root=os.path.join(package_dir, name), build=build,
                programs_dir=os.path.join(os.path.dirname(os.path.abspath(package_dir)), name))
    _raise_all(_read_problem(p))
    # Every line that cannot be read is told at once, and every rule of a
    # file's whole that is broken, once its lines are read; a rule that can
    # break only because another did is not checked when that one fails.
    errors = _check_all(p, PROBLEM_CHECKS)
    if not (p.main and p.groups):
        _raise_all(errors)
    for read, checks in ((_read_plan, PLAN_CHECKS), (_read_verdicts, VERDICT_CHECKS)):
        unread = read(p)
        errors += unread or _check_all(p, checks)
    _raise_all(errors)
    return p


def _read_problem(p):
    where = p.where("problem.txt")
    if not os.path.isfile(os.path.join(p.root, "problem.txt")):
        return [f"{where}: no such file"]
    errors = []
    for number, text in _lines(os.path.join(p.root, "problem.txt")):
        key, *values = text.split()
        at = f"{where}:{number}"
        if key not in KEY:
            errors.append(f"{at}: cannot read '{text}': a line starts with one of "
                          f"{', '.join(KEY)}")
            continue
        try:
            if KEY[key].read(p, values, text, at) is False:
                errors.append(f"{at}: cannot read '{text}': expected '{KEY[key].line}'")
        except PackageError as e:
            errors.append(str(e))
    return errors


def _raise_all(errors):
    """One PackageError of every message, one a line, when there is any."""
    if errors:
        raise PackageError("\n".join(errors))


def _check_all(p, checks):
    """The errors of the checks that fail, in order. Each check comes with
    the checks it needs to hold (it could fail only because one of them
    did): it is made only when they hold, and otherwise counts as failed."""
    errors, failed = [], set()
    for check, needs in checks:
        if failed.intersection(needs):
            failed.add(check)
            continue
        try:
            check(p)
        except PackageError as e:
            errors.append(str(e))
            failed.add(check)
    return errors


def _has_main_and_groups(p):
    if not p.main or not p.groups:
        raise PackageError(f"{p.where('problem.txt')}: needs a main solution and groups "
                           f"('{KEY['main'].line}', '{KEY['groups'].line}')")


def _points_per_group_in_order(p):
    if list(p.points) != p.groups:
        raise PackageError(f"{p.where('problem.txt')}: needs 'points' for the groups "
                           f"{' '.join(p.groups)}, in that order")


def _points_sum_to_100(p):
    if sum(p.points.values()) != 100:
        raise PackageError(f"{p.where('problem.txt')}: the points sum to "
                           f"{sum(p.points.values())}, not 100")


def _program_names_unique(p):
    names = [prog.name for prog in p.programs()]
    twice = sorted({n for n in names if names.count(n) > 1})
    if twice:
        raise PackageError(f"{shown(p.programs_dir)}: {', '.join(twice)} has sources in two "
                           f"languages; a program's name must be its own")


def _bounds_for_every_group_or_none(p):
    if p.bounds and list(p.bounds) != p.groups:
        raise PackageError(f"{p.where('problem.txt')}: bounds must be given for the groups "
                           f"{' '.join(p.groups)} in that order")


# Each check with the checks it needs: points in the groups' order need the
# groups, and their sum needs a point for every group.
PROBLEM_CHECKS = [(_has_main_and_groups, ()),
                  (_points_per_group_in_order, (_has_main_and_groups,)),
                  (_points_sum_to_100, (_points_per_group_in_order,)),
                  (_program_names_unique, ()),
                  (_bounds_for_every_group_or_none, (_has_main_and_groups,))]


def _each_line(p, name, read_line):
    """The errors of reading every line of the package's file name, each
    line read whatever the lines before it held."""
    errors = []
    for number, text in _lines(os.path.join(p.root, name)):
        try:
            read_line(p, number, text)
        except PackageError as e:
            errors.append(str(e))
    return errors


def _read_plan(p):
    return _each_line(p, "tests.txt", _read_plan_line)


def _read_plan_line(p, number, text):
    where = p.where("tests.txt")
    parts = text.split(None, 1)
    groups = parts[0].split(",")
    source = parts[1] if len(parts) > 1 else ""
    example = source.split(None, 1)[0:1] == ["example"]
    if example:
        source = source.split(None, 1)[1] if len(source.split(None, 1)) > 1 else ""
    for g in groups:
        if g not in p.groups:
            raise PackageError(f"{where}:{number}: unknown group {g} (the groups are "
                               f"{' '.join(p.groups)}; a line is 'GROUPS [example] SOURCE')")
    if not _source_ok(source):
        raise PackageError(f"{where}:{number}: the source must be 'sample NAME' or "
                           f"'generator ARGS', not '{source}'")
    p.tests.append(Test(number=len(p.tests) + 1, groups=groups, source=source, line=number,
                        example=example))


def _has_tests(p):
    if not p.tests:
        raise PackageError(f"{p.where('tests.txt')}: no tests")


def _every_group_has_a_test(p):
    empty = [g for g in p.groups if not any(g in t.groups for t in p.tests)]
    if empty:
        raise PackageError(f"{p.where('tests.txt')}: no test in group {', '.join(empty)}")


def _has_an_example(p):
    if not any(t.example for t in p.tests):
        raise PackageError(f"{p.where('tests.txt')}: no test is marked 'example' "
                           f"(shown in the statement)")


# Without tests, no group has one and none is an example.
PLAN_CHECKS = [(_has_tests, ()), (_every_group_has_a_test, (_has_tests,)),
               (_has_an_example, (_has_tests,))]


def _read_verdicts(p):
    return _each_line(p, "verdicts.txt", _read_verdict_line)


def _read_verdict_line(p, number, text):
    where = p.where("verdicts.txt")
    parts = text.split(None, 4)
    if len(parts) >= 2 and parts[1] == "score":
        _read_score(p, number, text, parts)
        return
    if len(parts) < 5:
        raise PackageError(f"{where}:{number}: expected '{VERDICT_LINE}', got '{text}'")
    program, groups, permitted, required, reason = parts
    permitted_set = set(permitted.split(","))
    required_set = set() if required == "-" else set(required.split(","))
    for v in permitted_set | required_set:
        if v not in VERDICTS:
            raise PackageError(f"{where}:{number}: unknown verdict {v}")
    if not required_set <= permitted_set:
        raise PackageError(f"{where}:{number}: a required verdict must be permitted")
    targets = p.groups if groups == "*" else groups.split(",")
    for g in targets:
        if g not in p.groups and g != "any":
            raise PackageError(f"{where}:{number}: unknown group {g} (the groups are "
                               f"{' '.join(p.groups)}, any, or * for every group)")
        cells = p.expectations.setdefault(program, {})
        if g in cells:
            raise PackageError(f"{where}:{number}: {program} has two expectations "
                               f"for group {g}")
        cells[g] = Expectation(permitted_set, required_set, reason, number)


def _read_score(p, number, text, parts):
    where = p.where("verdicts.txt")
    m = re.fullmatch(r"(\d+)(?:-(\d+))?", parts[2] if len(parts) == 3 else "")
    if not m or int(m.group(2) or m.group(1)) > 100 or \
            int(m.group(1)) > int(m.group(2) or m.group(1)):
        raise PackageError(f"{where}:{number}: expected 'program score N' or "
                           f"'program score LOW-HIGH' within 0-100, got '{text}'")
    if parts[0] in p.scores:
        raise PackageError(f"{where}:{number}: {parts[0]} has two expected scores")
    p.scores[parts[0]] = ScoreRange(int(m.group(1)), int(m.group(2) or m.group(1)), number)


def _every_program_covers_every_group(p):
    for program, cells in p.expectations.items():
        missing = [g for g in p.groups if g not in cells]
        if missing:
            raise PackageError(f"{p.where('verdicts.txt')}: {program} has no expectation for "
                               f"{', '.join(missing)} (a line '{program} {','.join(missing)} "
                               f"PERMITTED REQUIRED REASON')")


def _main_has_expectations(p):
    if p.main not in p.expectations:
        raise PackageError(f"{p.where('verdicts.txt')}: no expectation for the main "
                           f"solution {p.main}")


def _scores_fit_the_expectations(p):
    where = p.where("verdicts.txt")
    for program in p.expectations:
        expect = p.scores.get(program)
        if expect is None:
            raise PackageError(f"{where}: {program} has no expected score "
                               f"('{program} score N' or '{program} score LOW-HIGH')")
        full = p.expected_ok(program)
        if full and (expect.low, expect.high) != (100, 100):
            raise PackageError(f"{where}:{expect.line}: {program} is expected OK on every "
                               f"test, so its score must be 100, not {expect}")
        if not full and expect.high >= 100:
            raise PackageError(f"{where}:{expect.line}: {program} may fail a test, so its "
                               f"expected score must stay below 100, not {expect}")


def _every_score_has_expectations(p):
    for program in p.scores:
        if program not in p.expectations:
            raise PackageError(f"{p.where('verdicts.txt')}:{p.scores[program].line}: a score "
                               f"for {program}, which has no expected verdicts")


def _full_solutions_have_floors(p):
    # The benchmark compares only a C++ program with its floor (a floor is
    # C++): a Python program needs no line.
    unmeasured = [prog for prog in p.full_solutions()
                  if p.language(prog) == "cpp" and prog not in p.floors]
    if unmeasured:
        raise PackageError(f"{p.where('problem.txt')}: {', '.join(unmeasured)} expected OK "
                           f"everywhere but without a 'bench-floor' line: add 'bench-floor PROGRAM "
                           f"FLOOR', FLOOR a program of the package's floors/ (every C++ "
                           f"program expected OK everywhere is compared with one; a Python "
                           f"program needs none)")


# Whether a program is expected OK everywhere (the score it must have, the
# floor it needs) is known only once it has a line for every group; the main
# solution without expectations would be told again for its score.
VERDICT_CHECKS = [(_every_program_covers_every_group, ()),
                  (_main_has_expectations, ()),
                  (_scores_fit_the_expectations, (_every_program_covers_every_group,)),
                  (_every_score_has_expectations, (_main_has_expectations,)),
                  (_full_solutions_have_floors, (_every_program_covers_every_group,))]


class CheckerFailure(PackageError):
    """A checker that failed: how it ended (error) on what (the test, the
    program), then details."""

    def __init__(self, p, error, what, details=""):
        self.how = (f"{error}; the checker is {shown(p.checker_comparison())}, which must end "
                    f"with exit status 0 (accepted), 1 (wrong answer) or 2 (presentation error)")
        super().__init__(f"{what}: {self.how}{details}")

    def __reduce__(self):  # sent back from a worker process whole
        return (PackageError, (str(self),))


def checker_failure(p, error, what, details=""):
    return CheckerFailure(p, error, what, details)


def misplaced(p, test, belongs):
    """What to do of a test of the plan whose groups are not the ones the
    validator places it in (belongs): either the plan's line leaves a group
    out, or the validator accepts more than that group's bounds."""
    said = (f"{p.where('tests.txt', test.line)} ({test.source}): the plan lists it in "
            f"{','.join(test.groups)}, but ")
    extra = [g for g in belongs if g not in test.groups]
    if not extra:
        return (said + f"a test that a subtask accepts lies in its subtasks alone, not in "
                f"the complete group {p.groups[-1]}: the line should read "
                f"'{','.join(belongs)} ...'")
    validator = shown(os.path.join(p.root, "validator.cpp"))
    bounds = "; ".join(f"{g}: {p.bounds[g]}" for g in extra if g in p.bounds)
    return (said + f"the validator ({validator}) accepts it in {', '.join(extra)} as well. "
            f"If the test meets the bounds of {', '.join(extra)}" +
            (f" ({bounds})" if bounds else "") +
            f", the line should read '{','.join(belongs)} ...'; if not, the validator "
            f"accepts more than those bounds and must be tightened")


def table(header, rows, markdown):
    """Rows of text cells as a padded plain-text table or a Markdown table."""
    if markdown:
        lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
        lines += ["| " + " | ".join(row) + " |" for row in rows]
        return "\n".join(lines)
    widths = [max(len(r[i]) for r in rows + [header]) + 2 for i in range(len(header))]
    return "\n".join("".join(c.ljust(w) for c, w in zip(row, widths)).rstrip()
                     for row in [header] + rows)
