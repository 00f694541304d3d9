"""The verdict matrix: every program on every test, its cache, its text and HTML reports."""
