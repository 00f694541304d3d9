"""What the tools need to know of lamps beyond problem.txt (see
tools/model/hooks.py for every name)."""
from searches import fuzz

SIZE_LABEL = "vertices"


def size(data):
    return int(data.split(None, 1)[0])


# A test: n, n - 1 edges, n segments.

def parse(data):
    numbers = [int(x) for x in data.split()]
    n = numbers[0]
    edges = [(numbers[1 + 2 * i], numbers[2 + 2 * i]) for i in range(n - 1)]
    base = 1 + 2 * (n - 1)
    segs = [(numbers[base + 2 * i], numbers[base + 2 * i + 1]) for i in range(n)]
    return n, edges, segs


def text(n, edges, segs):
    lines = [str(n)] + [f"{a} {b}" for a, b in edges] + [f"{l} {r}" for l, r in segs]
    return ("\n".join(lines) + "\n").encode()


def shrink_reductions(data):
    n, edges, segs = parse(data)
    degree = [0] * (n + 1)
    for a, b in edges:
        degree[a] += 1
        degree[b] += 1
    # Remove a leaf, renumbering the vertices after it.
    for v in range(n, 0, -1):
        if n >= 2 and degree[v] == 1:
            number = lambda u: u - 1 if u > v else u
            kept = [(number(a), number(b)) for a, b in edges if v not in (a, b)]
            yield text(n - 1, kept, segs[:v - 1] + segs[v:])
    # Lower the values of one segment.
    for i, (l, r) in enumerate(segs):
        for seg in [(0, 0), (0, r - l), (l // 2, r // 2), (l, l), (r, r), (l - 1, r - 1),
                    (l, r - 1), (l + 1, r)]:
            if seg != (l, r) and 0 <= seg[0] <= seg[1]:
                yield text(n, edges, segs[:i] + [seg] + segs[i + 1:])


def shrink_size(data):
    n, edges, segs = parse(data)
    top = max(r for _, r in segs)
    return f"{n} {'vertex' if n == 1 else 'vertices'}, values up to {top}"


SEARCH_MODES = [("random max=10000", None),
                ("random max=10000 segs=balanced width=1", None)]


def growth_plan():
    tree = lambda n: f"random n={n} max=3 segs=balanced width=1 seed=5"
    exp_tree = lambda n: f"random n={n} max=1 segs=balanced seed=5"
    return [
        ("lamps_ref_n2", [(n, tree(n)) for n in (250, 500, 1000, 2000)], "doubling", 4),
        ("lamps_ref_exp", [(n, exp_tree(n)) for n in range(10, 16)], "added vertex", 2),
    ]


TRIVIAL_INPUT = "1\n0 0\n"


def is_tree_input(data):
    """False when the edges a program reads close a cycle (a cycle, a
    self-loop or a parallel edge)."""
    values = fuzz.formatted_ints(data)
    if not values or values[0] < 1:
        return True
    n = values[0]
    root = {}

    def find(v):
        while root.get(v, v) != v:
            v = root[v] = root.get(root[v], root[v])
        return v

    edges = values[1:1 + 2 * (n - 1)]
    for a, b in zip(edges[::2], edges[1::2]):
        if find(a) == find(b):
            return False
        root[find(a)] = find(b)
    return True


def fuzz_input_counts(kind, data):
    """The programs may assume a tree: an input whose edges close a cycle
    makes them recurse until the stack runs out, which says nothing."""
    return kind != "program" or is_tree_input(data)


def lamps(n, r=0, l=0):
    """A path of n lamps, every range [l, r]."""
    return f"{n}\n" + "".join(f"{i} {i + 1}\n" for i in range(1, n)) + f"{l} {r}\n" * n


BOUND_PROBES = [
    ("exp", "bounds", r"n \le 15", lamps(15, 1), lamps(16, 1)),
    ("exp", "bounds", r"r_i \le 1", lamps(3, 1), lamps(3, 2)),
    ("n2", "bounds", r"n \le 2000", lamps(2000, 9), lamps(2001, 9)),
    ("full", "input", r"1 \le n \le 10^5", lamps(100000), lamps(100001)),
    ("full", "input", r"0 \le l_i \le r_i \le 10^4", lamps(3, 10000, 10000), lamps(3, 10001)),
    ("full", "input", r"0 \le l_i \le r_i", lamps(2, 4, 4), "2\n1 2\n4 3\n0 0\n"),
]
