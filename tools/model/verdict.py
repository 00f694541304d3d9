"""The verdicts of a run, what each export target calls them, and every
message the judge and the runner give a verdict. Verdicts travel as their
names (plain strings): in the cache, in verdicts.txt and in every report."""


class Verdict:
    OK = "OK"
    WA = "WA"
    RE = "RE"
    TL = "TL"
    ML = "ML"


# In the order every table and report lists them.
VERDICTS = [Verdict.OK, Verdict.WA, Verdict.RE, Verdict.TL, Verdict.ML]

# What an export target calls a verdict. Kattis has no memory verdict: a
# run over the memory limit is a run-time error there. Polygon and CMS use
# this system's own names (Polygon's tags are sets of them; CMS scores
# groups, it names no verdict).
TARGET_NAMES = {
    "kattis": {Verdict.OK: "AC", Verdict.WA: "WA", Verdict.TL: "TLE", Verdict.RE: "RTE",
               Verdict.ML: "RTE"},
}

# The message of a verdict, by what it says; message() fills one in.
MESSAGES = {
    "memory": "{mib:.0f} MiB resident",
    "memory stopped": "{mib:.0f} MiB resident, stopped at the limit of {limit} MiB",
    "time": "{cpu:.2f} s of CPU, {wall:.2f} s of wall time",
    "refused": "the program called {call}, which the judge does not allow",
    "stderr limit": "standard error limit exceeded ({limit} MiB)",
    "output limit": "output limit exceeded ({limit} MiB)",
    "signal": "killed by {name} ({number})",
    "exit status": "exit status {status}",
    "last words": "{ended}: {line}",
    "process limit": "{ended} (the process limit of {limit} was reached)",
    "no output": "no output file",
    "output symlink": "the output file is a symbolic link",
    "output irregular": "the output file is not a regular file",
    "output links": "the output file has other links",
    "output unopened": "the output file cannot be opened: {error}",
    "the answer": "the answer, byte for byte",
    "presentation error": "presentation error: {said}",
    "checker failed": "checker failed ({ended})",
    "sandbox failed": "the sandbox failed: {said}",
}


def message(what, **values):
    """The message MESSAGES[what], its fields filled in from values."""
    return MESSAGES[what].format(**values)


def in_order(verdicts):
    """verdicts in the order of VERDICTS."""
    return [v for v in VERDICTS if v in verdicts]
