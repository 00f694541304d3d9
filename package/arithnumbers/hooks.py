"""What the tools need to know of arithnumbers beyond problem.txt (see
tools/model/hooks.py for every name)."""
from searches import shrink

SIZE_LABEL = "digits"


def size(data):
    return max(len(x) for x in data.split())


def shrink_reductions(data):
    l, r = data.split()
    for x in [b"1"] + list(shrink.digit_variants(l)):
        yield x + b" " + r + b"\n"
    for y in list(shrink.digit_variants(r)):
        yield l + b" " + y + b"\n"


def shrink_size(data):
    l, r = data.split()
    return f"l of {len(l)} and r of {len(r)} digits"


SEARCH_MODES = [("arith", None), ("trim", "from 2"), ("near diff=100000", [9, 10])]

BOUND_PROBES = [
    ("sub1", "bounds", r"r \le 10^9", "999999999 1000000000\n", "1000000000 1000000001\n"),
    ("sub1", "bounds", r"r - l \le 10^5", "7 100007\n", "7 100008\n"),
    ("sub2", "bounds", "the same number of digits", "10 99\n", "9 10\n"),
    ("sub3", "bounds", "$l = 1$", "1 100\n", "2 100\n"),
    ("sub3", "bounds", "$r = 10^k$ for some $k \\ge 0$", "1 1\n", "1 1001\n"),
    ("full", "input", r"1 \le l \le r", "5 5\n", "6 5\n"),
    ("full", "input", "without leading zeros", "1 10\n", "1 010\n"),
    ("full", "input", r"$100\,009$ digits", "1 " + "9" * 100009 + "\n",
     "1 1" + "0" * 100009 + "\n"),
]
