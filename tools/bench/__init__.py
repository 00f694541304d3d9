"""Benchmarks: the solutions against their floors, the judge's cost, the matrix's wall time."""
