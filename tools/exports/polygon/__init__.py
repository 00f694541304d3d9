"""The Polygon package export."""
