"""What the tools need to know of divisible beyond problem.txt (see
tools/model/hooks.py for every name)."""
from searches import shrink

SIZE_LABEL = "digits"


def size(data):
    return len(data.strip())


def shrink_reductions(data):
    token = data.split()[0]
    for t in shrink.digit_variants(token):
        yield t + b"\n"


def shrink_size(data):
    return f"{len(data.split()[0])} digits"


SEARCH_MODES = [("nines", [10, 100, 1000, 2000, 3000, 4000, 6000, 10000, 30000, 100009])]

BOUND_PROBES = [
    ("full", "input", r"from $1$ to $100\,009$ digits", "9" * 100009 + "\n",
     "9" * 100010 + "\n"),
    ("full", "input", "may begin with zeros", "007\n", "\n"),
]
