#!/usr/bin/python3
"""Fuzzing of the validators and programs: the command of tools/searches/fuzz.py."""
import sys

from searches import fuzz

if __name__ == "__main__":
    sys.exit(fuzz.main())
