"""What the tools need to know of pairs beyond problem.txt (see
tools/model/hooks.py for every name)."""
from searches import shrink

SIZE_LABEL = "largest value"


def size(data):
    return max(int(x) for x in data.split())


# A test: n s.

def shrink_reductions(data):
    n, s = (int(x) for x in data.split())
    for v in shrink.lower(n):
        yield f"{v} {s}\n".encode()
    for v in shrink.lower(s):
        yield f"{n} {v}\n".encode()


def shrink_size(data):
    n, s = data.split()
    return f"n = {n.decode()}, s = {s.decode()}"


SEARCH_MODES = [("border", "from 2"), ("far", None)]
SEARCH_SEEDS = 5


def growth_plan():
    return [
        ("pairs_n2", [(n, f"={n} {n + 1}\n") for n in (2000, 4000, 8000, 16000)], "doubling", 4),
        ("pairs_linear", [(n, f"={n} {n + 1}\n") for n in (1000000, 2000000, 4000000, 8000000)],
         "doubling", 2),
    ]


TRIVIAL_INPUT = "1 1\n"

BOUND_PROBES = [
    ("small", "bounds", r"n, s \le 1000", "1000 1000\n", "1001 1000\n"),
    ("small", "bounds", r"n, s \le 1000", "1000 1000\n", "1000 1001\n"),
    ("medium", "bounds", r"n, s \le 10^6", "1000000 1000000\n", "1000001 5\n"),
    ("int32", "bounds", r"n, s \le 2^{31} - 1", "2147483647 2147483647\n", "5 2147483648\n"),
    ("full", "input", r"0 \le n, s \le 10^{18}", "1000000000000000000 1000000000000000000\n",
     "1000000000000000001 0\n"),
]
