"""Scoring a program as a contest with subtasks does: a group earns its
points when every test of the group is OK, and the last group, the complete
problem, earns its points only when every test of the package is OK (the
complete subtask includes all the others). The score is the sum, 0 to 100.
The exporters and stress ask here which group is the complete one and
which tests and groups a group's points need."""
from model.verdict import Verdict


def complete(p):
    """The group of the complete problem (Problem.complete)."""
    return p.complete


def tests_of(p, group):
    """The tests a group's points depend on: its own, or every test for the
    complete group."""
    return list(p.tests) if group == complete(p) else p.tests_in(group)


def required_groups(p, group):
    """The earlier groups a group's points need as well: those whose tests
    all lie among the tests its points depend on (every other group for the
    complete one)."""
    own = {t.number for t in tests_of(p, group)}
    earlier = p.groups[:p.groups.index(group)]
    return [h for h in earlier
            if tests_of(p, h) and {t.number for t in tests_of(p, h)} <= own]


def earned(p, verdicts):
    """Points earned per group; verdicts[test number] is the test's verdict."""
    return {g: p.points[g] if all(verdicts[t.number] == Verdict.OK for t in tests_of(p, g)) else 0
            for g in p.groups}


def score(p, verdicts):
    return sum(earned(p, verdicts).values())


def check_scores(p, programs, results):
    """scores[program] and the contradictions (program, text, [tests]) of the
    scores outside their expected ranges; results[program][test number] is a
    run with a verdict."""
    scores, contradictions = {}, []
    for prog in programs:
        verdicts = {n: run.verdict for n, run in results[prog].items()}
        scores[prog] = score(p, verdicts)
        expect = p.scores[prog]
        if not expect.low <= scores[prog] <= expect.high:
            lost = [g for g, v in earned(p, verdicts).items() if v == 0]
            detail = f"no points for {', '.join(lost)}" if lost else "every group earned"
            contradictions.append((prog, f"score {scores[prog]} is outside the expected "
                                   f"{expect} ({detail})", []))
    return scores, contradictions
