"""The verdict matrix's own analyses: which tests catch which program or
mutant (killmatrix), the smallest sub-plan that keeps every proof
(minimise), and which bounds the tests reach (coverage)."""
