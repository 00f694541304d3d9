#!/usr/bin/python3
"""Packages for contest systems: every problem's tests, answers, solutions
and checker in a target system's own format, one folder per problem in
<out>/<target>/<problem>/.

  export.py [--build DIR] [--package DIR] [--out DIR] [--target NAME ...] [--problem NAME ...]
            [--kattis-version legacy|2025-09]

The default out is <build>/export, the default targets all of TARGETS. Each
target is a module with export(p, out) that writes <out>/<p.name>/ and
returns that folder, raising shared.ExportError on what it cannot write; the
tests are made (generated, validated, answered)
first, as `make` makes them."""
import argparse
import importlib
import os
import shutil
import sys

import cli
from exports import shared
from exports.kattis import export_kattis
from model import package
from prepare import prepare
from sources import single
from statements import statement

ROOT = cli.ROOT

# target name -> its module
TARGETS = {
    "cms": "exports.cms.export_cms",
    "polygon": "exports.polygon.export_polygon",
    "kattis": "exports.kattis.export_kattis",
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    cli.add_build(parser)
    parser.add_argument("--out", help="the export folder (default BUILD/export)")
    parser.add_argument("--target", action="append", choices=sorted(TARGETS))
    cli.add_package(parser)
    parser.add_argument("--problem", action="append")
    cli.add_jobs(parser)
    parser.add_argument("--kattis-version", default="legacy", choices=export_kattis.VERSIONS,
                        help="the Kattis format's version (default legacy)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    out = os.path.abspath(args.out or os.path.join(build, "export"))
    modules = {t: importlib.import_module(TARGETS[t]) for t in args.target or TARGETS}
    errors = (package.PackageError, single.SingleError, statement.StatementError,
              shared.ExportError)
    names, written = [], set()
    try:
        names = package.chosen(os.path.abspath(args.package), args.problem)
        problems = [package.load(os.path.abspath(args.package), name, build) for name in names]
        for p in problems:
            prepare.prepare(p, args.jobs, log=lambda *_: None)
        for p in problems:
            for language, factor in sorted(p.time_factors.items()):
                # No target's package holds a limit per language (README.md).
                print(f"note: {p.name}: no target holds the time factor of {language} "
                      f"(x{factor:g}): each gives every language {p.limits.cpu:g} s; the "
                      f"statement states the {language} limit")
        options = {"kattis": {"version": args.kattis_version}}
        for target, module in modules.items():
            for p in problems:
                folder = module.export(p, os.path.join(out, target), **options.get(target, {}))
                written.add((target, p.name))
                print(f"{target}: {folder}")
    except errors as e:
        print(f"export: {e}", file=sys.stderr)
        remove_stale(out, modules, names, written)
        return 1
    return 0


def remove_stale(out, targets, names, written):
    """After a failed export, the folders of an earlier one that this one
    did not write again go: they no longer match the package."""
    for target in targets:
        for name in names:
            folder = os.path.join(out, target, name)
            if (target, name) not in written and os.path.isdir(folder):
                shutil.rmtree(folder)
                print(f"export: removed {folder}, an earlier export this one did not "
                      f"replace", file=sys.stderr)


if __name__ == "__main__":
    sys.exit(main())
