#!/usr/bin/python3
"""The judge's own cost: the command of tools/bench/bench_judge.py."""
import sys

from bench import bench_judge

if __name__ == "__main__":
    sys.exit(bench_judge.main())
