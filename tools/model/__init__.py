"""The package model: a problem, its groups, tests, expectations, limits and scores."""
