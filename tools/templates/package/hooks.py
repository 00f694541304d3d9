"""What the tools need to know of @name@ beyond problem.txt (a template:
every name is optional and documented in tools/model/hooks.py)."""

# The statement's bounds against the validator: (group, where the text is
# written: "bounds" in problem.txt or "input" in the statement, the text, a
# test at the bound, a test just past it). Every group with bounds needs one.
BOUND_PROBES = [
    ("small", "bounds", r"-10^9 \le a, b \le 10^9", "1000000000 -1000000000\n",
     "1000000001 0\n"),
    ("full", "input", r"10^{18}", "1000000000000000000 -1000000000000000000\n",
     "0 1000000000000000001\n"),
]
