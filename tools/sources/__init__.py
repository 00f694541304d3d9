"""One-file sources: a program with the project's headers inlined."""
