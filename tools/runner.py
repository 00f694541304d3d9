#!/usr/bin/python3
"""The verdict matrix: the command of tools/matrix/runner.py."""
import sys

from matrix import runner

if __name__ == "__main__":
    sys.exit(runner.main())
