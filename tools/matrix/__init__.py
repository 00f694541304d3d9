"""The verdict matrix: every program on every test, its cache, its text and HTML reports,
and what each test proves: which tests catch which program or mutant (killmatrix), the
smallest sub-plan that keeps every proof (minimise), which bounds the tests reach
(coverage)."""
