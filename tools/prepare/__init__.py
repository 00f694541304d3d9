"""Preparing a package: its tests generated, validated and answered."""
