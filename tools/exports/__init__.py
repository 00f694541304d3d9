"""Exports to contest systems: the command and the code the targets share; one room per target."""
