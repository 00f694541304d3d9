#!/usr/bin/python3
"""The verdict matrix's wall time against its floor: the command of tools/bench/bench_matrix.py."""
import sys

from bench import bench_matrix

if __name__ == "__main__":
    sys.exit(bench_matrix.main())
