"""Deterministic reductions of a failing test, per problem: each candidate is
a smaller test (fewer vertices or digits, lower values); shrinking keeps the
first candidate, in a fixed order, that is still a valid test and still
shows the difference, until none does.

What a problem's tests are made of is code, not data: the problem's hooks
(package/<problem>/hooks.py: shrink_reductions, shrink_size) give its
reductions and the words for a test's size, with the helpers below. A
problem without them gets the plain ones: each integer of the test moved
towards 0 (negative ones too), the size in bytes."""
import concurrent.futures
import itertools
import re
import time

from model import hooks


def shrink(p, data, difference, cmp, jobs, deadline=None):
    """(smallest data reached, its difference); with deadline (a
    time.monotonic() value) it stops there with the smallest reached so far."""
    current = data
    seen = {data}
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        progress = True
        while progress:
            progress = False
            # Candidates are made as they are tried (a long token has many),
            # in batches, so the first candidate in order that still differs
            # wins whatever the number of workers.
            candidates = (c for c in shrinking(p)[0](current) if c not in seen)
            while not progress:
                if deadline is not None and time.monotonic() > deadline:
                    return current, difference
                batch = list(itertools.islice(candidates, jobs))
                if not batch:
                    break
                seen.update(batch)
                tried = lambda c: cmp.valid(c) and cmp.differ(c)
                for c, d in zip(batch, pool.map(tried, batch)):
                    if d:
                        current, difference, progress = c, d, True
                        break
    return current, difference


size = hooks.size


def shrinking(p):
    """(reductions, size) of a problem."""
    return (hooks.get(p, "shrink_reductions", plain_reductions),
            hooks.get(p, "shrink_size", hooks.plain_size))


# Helpers of the problems' reductions.

def digit_variants(text):
    """Decimal text (bytes) with one digit dropped, then with one digit
    lowered."""
    for i in range(len(text)):
        if len(text) > 1:
            yield text[:i] + text[i + 1:]
    for i in range(len(text)):
        for d in range(ord("0"), text[i]):
            yield text[:i] + bytes([d]) + text[i + 1:]


def lower(v):
    """Values nearer 0, the largest steps first: 0, v / 2, then v moved
    towards 0 by 2^k for falling k, so the smallest magnitude a test allows
    is approached like a binary search (negative values rise)."""
    if v < 0:
        yield from (-w for w in lower(-v))
        return
    seen = set()
    for w in [0, v // 2] + [v - (1 << k) for k in range(v.bit_length(), -1, -1)]:
        if 0 <= w < v and w not in seen:
            seen.add(w)
            yield w


# Any other problem: every integer of the text moved towards 0 in turn, blanks
# and line ends kept.

def plain_reductions(data):
    pieces = re.split(rb"(-?\d+)", data)
    for i in range(1, len(pieces), 2):
        for w in lower(int(pieces[i])):
            yield b"".join(pieces[:i] + [str(w).encode()] + pieces[i + 1:])

