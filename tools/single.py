#!/usr/bin/python3
"""One-file sources: the command of tools/sources/single.py."""
import sys

from sources import single

if __name__ == "__main__":
    sys.exit(single.main())
