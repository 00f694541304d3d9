#!/usr/bin/python3
"""The benchmarks of the solutions against their floors: the command of tools/bench/bench.py."""
import sys

from bench import bench

if __name__ == "__main__":
    sys.exit(bench.main())
