#!/usr/bin/python3
"""The statements: the command of tools/statements/statement.py."""
import sys

from statements import statement

if __name__ == "__main__":
    sys.exit(statement.main())
