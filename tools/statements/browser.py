#!/usr/bin/python3
"""Opens a local page in headless Chromium (Debian's chromium, installed by
the project's set-up) after its scripts ran: the DOM as the browser left
it, and a screenshot.

  browser.py PAGE [--screenshot PNG] [--width W] [--height H]"""
import argparse
import collections
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

NAMES = ("chromium", "chromium-browser", "google-chrome")


class BrowserError(RuntimeError):
    pass


def executable():
    for name in NAMES:
        path = shutil.which(name)
        if path:
            return path
    raise BrowserError("no Chromium found (make setup installs it)")


def run(url, *options, timeout=300):
    """Headless Chromium on url with options (--dump-dom, --print-to-pdf=...,
    --screenshot=...) in a profile of its own; its standard output. Without
    Chromium's own sandbox only as root, where it cannot start one; the pages
    are the project's own."""
    with tempfile.TemporaryDirectory(prefix="chromium.") as profile:
        command = [executable(), "--headless", "--disable-gpu", "--no-first-run",
                   "--no-default-browser-check", "--disable-extensions", "--hide-scrollbars",
                   f"--user-data-dir={profile}"]
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        done = subprocess.run(command + list(options) + [url], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout, cwd=profile)
    if done.returncode != 0:
        raise BrowserError(f"chromium on {url}: exit status {done.returncode}: "
                           f"{done.stderr.decode(errors='replace').strip()[-2000:]}")
    return done.stdout


def _after_scripts(page, *options):
    return run("file://" + os.path.abspath(page), "--virtual-time-budget=10000", *options)


def dom(page):
    """The page's DOM after its scripts ran, as HTML text."""
    return _after_scripts(page, "--dump-dom").decode()


def screenshot(page, png, width=1400, height=2400):
    _after_scripts(page, f"--screenshot={os.path.abspath(png)}", f"--window-size={width},{height}")


def png_rows(path):
    """(width, channels, rows) of an 8-bit, non-interlaced RGB or RGBA PNG
    such as Chromium writes: each row the bytes of its pixels, unfiltered."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG"
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat.append(chunk)
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, f"{path}: unsupported PNG"
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    previous = bytearray(stride)
    rows = []
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    return width, channels, rows


def png_pixels(path):
    """Counter of the (r, g, b) colours of a PNG read by png_rows."""
    _, channels, rows = png_rows(path)
    counts = collections.Counter()
    for line in rows:
        counts.update(zip(line[0::channels], line[1::channels], line[2::channels]))
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("page")
    parser.add_argument("--screenshot")
    parser.add_argument("--width", type=int, default=1400)
    parser.add_argument("--height", type=int, default=2400)
    args = parser.parse_args()
    if args.screenshot:
        screenshot(args.page, args.screenshot, args.width, args.height)
        print(f"screenshot in {args.screenshot}")
    else:
        sys.stdout.write(dom(args.page))
    return 0


if __name__ == "__main__":
    sys.exit(main())
