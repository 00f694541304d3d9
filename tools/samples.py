#!/usr/bin/env python3
"""Runs every built program on its problem's sample tests and shows what it
wrote: samples.py BIN_DIR PACKAGE_DIR."""
import os
import subprocess
import sys
import tempfile

PROBLEMS = ["lamps", "arithnumbers", "divisible", "pairs"]


def run(binary, problem, data):
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, problem + ".in"), "wb") as f:
            f.write(data)
        done = subprocess.run([binary], cwd=work, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
        out_path = os.path.join(work, problem + ".out")
        output = open(out_path, "rb").read() if os.path.exists(out_path) else None
        return done.returncode, output, done.stderr


def main():
    bin_dir, package = os.path.abspath(sys.argv[1]), sys.argv[2]
    programs = sorted(os.listdir(bin_dir)) if os.path.isdir(bin_dir) else []
    failed = False
    for problem in PROBLEMS:
        sample_dir = os.path.join(package, problem, "samples")
        samples = sorted(f for f in os.listdir(sample_dir) if f.endswith(".in"))
        for program in (p for p in programs if p.startswith(problem + "_")):
            for sample in samples:
                data = open(os.path.join(sample_dir, sample), "rb").read()
                code, output, err = run(os.path.join(bin_dir, program), problem, data)
                shown = "(no output file)" if output is None else repr(output.decode(errors="replace"))
                note = "" if code == 0 else f"  exit {code}: {err.decode(errors='replace').strip()[-120:]}"
                failed |= code != 0
                print(f"{program:26} {problem}/{sample:8} {shown}{note}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
