#!/usr/bin/python3
"""Mutants of the tools: the command of tools/searches/mutate_tools.py."""
import sys

from searches import mutate_tools

if __name__ == "__main__":
    sys.exit(mutate_tools.main())
