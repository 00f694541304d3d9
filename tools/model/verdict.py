"""The verdicts of a run, what each means, and what each export target
calls it. Verdicts travel as their names (plain strings): in the cache, in
verdicts.txt and in every report."""


class Verdict:
    OK = "OK"
    WA = "WA"
    RE = "RE"
    TL = "TL"
    ML = "ML"


# In the order every table and report lists them.
VERDICTS = [Verdict.OK, Verdict.WA, Verdict.RE, Verdict.TL, Verdict.ML]

MEANING = {
    Verdict.OK: "ended well within the limits and the checker accepted its output",
    Verdict.WA: "ended well within the limits but the checker rejected its output",
    Verdict.RE: "ended with a non-zero status or a signal, or broke a guard of the sandbox",
    Verdict.TL: "needed more CPU time than the limit, or more wall time than the run may take",
    Verdict.ML: "needed more memory than the limit",
}

# What each export target calls a verdict. Kattis has no memory verdict: a
# run over the memory limit is a run-time error there. Polygon and CMS use
# this system's own names (Polygon's tags are sets of them; CMS scores
# groups, it names no verdict).
TARGET_NAMES = {
    "kattis": {Verdict.OK: "AC", Verdict.WA: "WA", Verdict.TL: "TLE", Verdict.RE: "RTE",
               Verdict.ML: "RTE"},
    "polygon": {v: v for v in VERDICTS},
    "cms": {v: v for v in VERDICTS},
}


def in_order(verdicts):
    """verdicts in the order of VERDICTS."""
    return [v for v in VERDICTS if v in verdicts]
