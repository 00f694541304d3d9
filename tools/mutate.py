#!/usr/bin/python3
"""Mutants of the programs: the command of tools/searches/mutate.py."""
import sys

from searches import mutate

if __name__ == "__main__":
    sys.exit(mutate.main())
