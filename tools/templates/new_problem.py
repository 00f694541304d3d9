"""A new problem from the templates in tools/templates/, ready for `make`:

  new_problem.py NAME [--root DIR]

writes package/NAME/ (problem.txt, tests.txt, verdicts.txt, statement.md,
generator.cpp, validator.cpp, checker.cpp, hooks.py, samples/, floors/,
selftests.txt and selftests/, the validator's and checker's own tests) and
the program folder
NAME/ (NAME_ref.cpp, the main solution, and NAME_int32.cpp, a wrong one),
each a short commented example of its kind (a + b in 64 bits) to change.
A name is lower-case letters and digits, starting with a letter (a
program is NAME_SOMETHING); a name the tree already holds is refused.
Exits 0 with the files written, 2 on a refused name."""
import argparse
import os
import re
import sys

import cli

TEMPLATES = os.path.dirname(os.path.abspath(__file__))
ROOT = cli.ROOT
# template folder: where its files go, {name} the problem's name
DESTINATIONS = {"package": os.path.join("package", "{name}"), "programs": "{name}"}


def refusal(root, name):
    """Why name cannot be a new problem in root, or None."""
    if not re.fullmatch(r"[a-z][a-z0-9]*", name):
        return (f"'{name}' is not a problem name: lower-case letters and digits, starting "
                f"with a letter")
    for folder in (os.path.join(root, "package", name), os.path.join(root, name)):
        if os.path.lexists(folder):
            return f"{os.path.relpath(folder, root)} exists already"
    return None


def fill(text, name):
    return text.replace("@name@", name).replace("@Name@", name.capitalize())


def create(root, name):
    """Writes the problem's files; returns their paths relative to root."""
    written = []
    for folder, destination in DESTINATIONS.items():
        source_root = os.path.join(TEMPLATES, folder)
        for where, _, names in sorted(os.walk(source_root)):
            for file_name in sorted(names):
                source = os.path.join(where, file_name)
                relative = os.path.relpath(source, source_root)
                target = os.path.join(root, destination.format(name=name), fill(relative, name))
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(source) as f:
                    text = fill(f.read(), name)
                with open(target, "w") as f:
                    f.write(text)
                written.append(os.path.relpath(target, root))
    return written


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("name")
    parser.add_argument("--root", default=ROOT, help="the tree to add it to")
    args = parser.parse_args()
    why = refusal(args.root, args.name)
    if why:
        print(f"new-problem: {why}", file=sys.stderr)
        return 2
    for path in create(args.root, args.name):
        print(f"wrote {path}")
    print(f"next: make (builds and proves {args.name} with the others), then change the "
          f"templates' a + b into the problem")
    return 0


if __name__ == "__main__":
    sys.exit(main())
