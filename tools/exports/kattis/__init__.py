"""The Kattis problem package export, its output validator and standard-input wrapper."""
