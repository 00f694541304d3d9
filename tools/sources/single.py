#!/usr/bin/python3
"""One-file sources: a program with the project's own headers inlined.

  single.py [-I DIR ...] SOURCE [-o OUT]
  single.py --all --build DIR      every deliverable into DIR/single/<problem>/

Each `#include "header"` is replaced, in place, by the header's text, found
beside the including file first and then in the -I folders; a header is
inlined once (its `#pragma once` dropped) and a second include of it is
removed. Standard headers (`#include <...>`) and every other line are left
as they are, so the result compiles alone in an empty folder."""
import argparse
import os
import re
import sys

import cli
from model import package

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"\s*(//.*|/\*.*?\*/\s*)?$')
QUOTED = re.compile(r'^\s*#\s*include\s*"')
PRAGMA_ONCE = re.compile(r'^\s*#\s*pragma\s+once\s*$')
ROOT = cli.ROOT
# The headers of generators, validators and checkers.
LIB = os.path.join(ROOT, "tools", "lib")


class SingleError(Exception):
    pass


def _find(name, here, include_dirs):
    for folder in [here] + list(include_dirs):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            return os.path.realpath(path)
    raise SingleError(f'cannot find "{name}" (included from {here})')


def expand(source, include_dirs=(), seen=None, top=True, origins=None):
    """The text of source with its own headers inlined. When origins is a
    list, (file, line number) of every line of the text is appended to it."""
    seen = set() if seen is None else seen
    here = os.path.dirname(os.path.abspath(source))
    out = []
    with open(source) as f:
        lines = f.read().splitlines(keepends=True)
    for number, line in enumerate(lines, 1):
        if not top and PRAGMA_ONCE.match(line):
            continue
        m = INCLUDE.match(line)
        if not m:
            if QUOTED.match(line):
                raise SingleError(f"{source}: cannot read the include '{line.strip()}'")
            out.append(line)
            if origins is not None:
                origins.append((os.path.realpath(source), number))
            continue
        path = _find(m.group(1), here, include_dirs)
        if path in seen:
            continue
        seen.add(path)
        text = expand(path, include_dirs, seen, top=False, origins=origins)
        out.append(text if text.endswith("\n") or not text else text + "\n")
    return "".join(out)


def checker(front_end, comparison, include_dirs=()):
    """The one-file source of a checker: its comparison (a problem's own
    checker, or the token comparison) and a front end, each header inlined
    once."""
    seen = set()
    return (expand(comparison, include_dirs, seen) + "\n" +
            expand(front_end, include_dirs, seen))


def deliverables():
    """(problem, program, source) of every deliverable."""
    for problem in package.problems():
        folder = os.path.join(ROOT, problem)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if name.endswith(".cpp"):
                yield problem, name[:-4], os.path.join(folder, name)


def write(path, text):
    """Writes text unless the file already holds it (keeps timestamps still)."""
    if os.path.exists(path):
        with open(path) as f:
            if f.read() == text:
                return
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("source", nargs="?")
    parser.add_argument("-I", dest="include", action="append", default=[])
    parser.add_argument("-o", dest="out")
    parser.add_argument("--all", action="store_true")
    cli.add_build(parser)
    args = parser.parse_args()
    try:
        if args.all:
            written = set()
            for problem, program, source in deliverables():
                path = os.path.join(args.build, "single", problem, program + ".cpp")
                write(path, expand(source, args.include))
                written.add(os.path.abspath(path))
            for problem in package.problems():
                folder = os.path.join(args.build, "single", problem)
                for name in os.listdir(folder) if os.path.isdir(folder) else []:
                    if os.path.abspath(os.path.join(folder, name)) not in written:
                        os.unlink(os.path.join(folder, name))  # a program since removed
            return 0
        if not args.source:
            parser.error("a SOURCE or --all")
        text = expand(args.source, args.include)
    except SingleError as e:
        print(f"single: {e}", file=sys.stderr)
        return 1
    if args.out:
        write(args.out, text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
