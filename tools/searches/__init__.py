"""Searches for inputs and faults: stress testing, shrinking, fuzzing, mutants."""
