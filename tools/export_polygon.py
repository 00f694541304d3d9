#!/usr/bin/python3
"""The Polygon export's tags: the command of tools/exports/polygon/export_polygon.py."""
import sys

from exports.polygon import export_polygon

if __name__ == "__main__":
    sys.exit(export_polygon.main())
