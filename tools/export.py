#!/usr/bin/python3
"""Exports to contest systems: the command of tools/exports/export.py."""
import sys

from exports import export

if __name__ == "__main__":
    sys.exit(export.main())
