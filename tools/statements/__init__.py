"""Statements: the problem statement as HTML, PDF and the targets' forms; the headless browser."""
