#!/usr/bin/python3
"""The smallest proving sub-plan: the command of tools/matrix/minimise.py."""
import sys

from matrix import minimise

if __name__ == "__main__":
    sys.exit(minimise.main())
