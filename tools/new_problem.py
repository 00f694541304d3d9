#!/usr/bin/python3
"""A new problem from the templates: the command of tools/templates/new_problem.py."""
import sys

from templates import new_problem

if __name__ == "__main__":
    sys.exit(new_problem.main())
