"""Judging many runs: one interface (judging.py) with a local back end of
judging processes (local.py, process.py) and a Dask distributed one
(dask_backend.py)."""
