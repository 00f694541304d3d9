"""Deterministic reductions of a failing test, per problem: each candidate is
a smaller test (fewer vertices or digits, lower values); shrinking keeps the
first candidate, in a fixed order, that is still a valid test and still
shows the difference, until none does.

What a problem's tests are made of is code, not data: the table SHRINKING at
the end gives each problem its reductions and the words for a test's size.
A problem not in the table gets the plain ones: each integer of the test
moved towards 0 (negative ones too), the size in bytes."""
import concurrent.futures
import itertools
import re
import time


def shrink(problem, data, difference, cmp, jobs, deadline=None):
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
            candidates = (c for c in shrinking(problem)[0](current) if c not in seen)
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


def size(problem, data):
    """The size of a test in the problem's own terms."""
    return shrinking(problem)[1](data)


def shrinking(problem):
    """(reductions, size) of a problem."""
    return SHRINKING.get(problem, (plain_reductions, plain_size))


# lamps: n, n - 1 edges, n segments

def lamps_parse(data):
    numbers = [int(x) for x in data.split()]
    n = numbers[0]
    edges = [(numbers[1 + 2 * i], numbers[2 + 2 * i]) for i in range(n - 1)]
    base = 1 + 2 * (n - 1)
    segs = [(numbers[base + 2 * i], numbers[base + 2 * i + 1]) for i in range(n)]
    return n, edges, segs


def lamps_text(n, edges, segs):
    lines = [str(n)] + [f"{a} {b}" for a, b in edges] + [f"{l} {r}" for l, r in segs]
    return ("\n".join(lines) + "\n").encode()


def lamps_reductions(data):
    n, edges, segs = lamps_parse(data)
    degree = [0] * (n + 1)
    for a, b in edges:
        degree[a] += 1
        degree[b] += 1
    # Remove a leaf, renumbering the vertices after it.
    for v in range(n, 0, -1):
        if n >= 2 and degree[v] == 1:
            number = lambda u: u - 1 if u > v else u
            kept = [(number(a), number(b)) for a, b in edges if v not in (a, b)]
            yield lamps_text(n - 1, kept, segs[:v - 1] + segs[v:])
    # Lower the values of one segment.
    for i, (l, r) in enumerate(segs):
        for seg in [(0, 0), (0, r - l), (l // 2, r // 2), (l, l), (r, r), (l - 1, r - 1),
                    (l, r - 1), (l + 1, r)]:
            if seg != (l, r) and 0 <= seg[0] <= seg[1]:
                yield lamps_text(n, edges, segs[:i] + [seg] + segs[i + 1:])


def lamps_size(data):
    n, edges, segs = lamps_parse(data)
    top = max(r for _, r in segs)
    return f"{n} {'vertex' if n == 1 else 'vertices'}, values up to {top}"


# arithnumbers and divisible: decimal text

def digit_variants(text):
    """Decimal text (bytes) with one digit dropped, then with one digit
    lowered."""
    for i in range(len(text)):
        if len(text) > 1:
            yield text[:i] + text[i + 1:]
    for i in range(len(text)):
        for d in range(ord("0"), text[i]):
            yield text[:i] + bytes([d]) + text[i + 1:]


def arith_reductions(data):
    l, r = data.split()
    for x in [b"1"] + list(digit_variants(l)):
        yield x + b" " + r + b"\n"
    for y in list(digit_variants(r)):
        yield l + b" " + y + b"\n"


def arith_size(data):
    l, r = data.split()
    return f"l of {len(l)} and r of {len(r)} digits"


def divisible_reductions(data):
    token = data.split()[0]
    for t in digit_variants(token):
        yield t + b"\n"


def divisible_size(data):
    return f"{len(data.split()[0])} digits"


# pairs: n s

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


def pairs_reductions(data):
    n, s = (int(x) for x in data.split())
    for v in lower(n):
        yield f"{v} {s}\n".encode()
    for v in lower(s):
        yield f"{n} {v}\n".encode()


def pairs_size(data):
    n, s = data.split()
    return f"n = {n.decode()}, s = {s.decode()}"


# Any other problem: every integer of the text moved towards 0 in turn, blanks and
# line ends kept.

def plain_reductions(data):
    pieces = re.split(rb"(-?\d+)", data)
    for i in range(1, len(pieces), 2):
        for w in lower(int(pieces[i])):
            yield b"".join(pieces[:i] + [str(w).encode()] + pieces[i + 1:])


def plain_size(data):
    return f"{len(data)} bytes"


# problem: (its reductions, the words for a test's size)
SHRINKING = {
    "lamps": (lamps_reductions, lamps_size),
    "arithnumbers": (arith_reductions, arith_size),
    "divisible": (divisible_reductions, divisible_size),
    "pairs": (pairs_reductions, pairs_size),
}
