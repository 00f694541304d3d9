#!/usr/bin/python3
"""Headless browser pages and screenshots: the command of tools/statements/browser.py."""
import sys

from statements import browser

if __name__ == "__main__":
    sys.exit(browser.main())
