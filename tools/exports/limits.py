"""The limits each export target accepts, checked by the runner (so `make`
fails on a limit a target would refuse) and by the exporters.

  Polygon        a time limit of 250 ms to 15 s in steps of 50 ms, a memory
                 limit of 4 to 1024 MiB
  Kattis 2025-09 the time limit at least the slowest accepted run times
                 ac_to_time_limit (2.0 by default), as problemtools checks
  Kattis legacy, CMS  nothing beyond a positive limit: legacy derives its own
                 limit from the slowest accepted run (time_multiplier)

The slowest run is this machine's, whose CPU times grow under load: a
slowest run beyond the rule by less than the runner's MARGIN is the
runner's warning (the recommended limit), beyond it an error."""
from model import timing

# problemtools' default ac_to_time_limit, the runner's SAFETY as well.
AC_TO_TIME_LIMIT = 2.0
POLYGON_MS = (250, 15000, 50)
POLYGON_MIB = (4, 1024)


def static_breaches(p):
    """The rules a package's limits break whatever the runs: one line each."""
    breaches = []
    ms = round(p.limits.cpu * 1000, 6)
    low, high, step = POLYGON_MS
    if not (low <= ms <= high and ms == int(ms) and int(ms) % step == 0):
        breaches.append(f"{p.name}: Polygon takes a time limit of {low} to {high} ms in steps "
                        f"of {step} ms, not {ms:g} ms")
    low, high = POLYGON_MIB
    if not low <= p.limits.memory_mb <= high:
        breaches.append(f"{p.name}: Polygon takes a memory limit of {low} to {high} MiB, "
                        f"not {p.limits.memory_mb} MiB")
    return breaches


def breaches(p, slowest):
    """static_breaches, and the Kattis rule against slowest, the slowest
    accepted run's CPU seconds at the problem's limit (None: no such run)."""
    found = static_breaches(p)
    if slowest is not None and slowest * AC_TO_TIME_LIMIT > p.limits.cpu * timing.MARGIN:
        found.append(f"{p.name}: the time limit of {p.limits.cpu:g} s is below Kattis's "
                     f"{AC_TO_TIME_LIMIT:g} x the slowest accepted run ({slowest:.2f} s), "
                     f"even allowing {timing.MARGIN:g} x for this machine's load")
    return found
