#!/usr/bin/python3
"""Stress testing: the command of tools/searches/stress.py."""
import sys

from searches import stress

if __name__ == "__main__":
    sys.exit(stress.main())
