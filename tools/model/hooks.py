"""What a tool needs to know of one problem beyond its problem.txt: code
that lives in the problem's own folder, package/<problem>/hooks.py, never
in a tool. Every name is optional; a problem without the file, or without
a name, gets the plain default given here.

  SIZE_LABEL, size(data)        what a test's size counts and its count, from
                                the input's bytes (the matrix's tests table,
                                the report's plot); default bytes, len
  shrink_reductions(data)       smaller candidate inputs, in the order shrinking
                                tries them (bytes in, bytes out); default: each
                                integer of the text lowered in turn
  shrink_size(data)             a test's size in words, for a counterexample
  SEARCH_MODES                  [(generator mode, sizes)] the mutant search
                                tries beyond the stress mode; sizes None (the
                                stress sizes), "from 2" (those from 2) or a list
  SEARCH_SEEDS                  seeds per size of that search (default 10)
  growth_plan()                 [(program, [(size, test)], step, expected
                                ratio per step)] for the benchmark's growth;
                                a test as bench-test gives it
  TRIVIAL_INPUT                 a smallest valid input, the growth's baseline
  fuzz_input_counts(kind, data) whether a fuzzer's finding on a program (kind
                                "program") or tool is an input the program is
                                held to (default: every input)
  BOUND_PROBES                  [(group, where, text, inside, outside)]: the
                                statement's bounds checked against the
                                validator: text appears in the group's bounds
                                ("bounds") or the input section ("input"),
                                inside is valid, outside is not"""
import importlib.util
import os
import threading

_loaded = {}
_lock = threading.Lock()


class _Nothing:
    pass


def of_folder(root):
    """The hooks of the problem whose folder is root (an object without
    attributes when it has none)."""
    path = os.path.join(os.path.abspath(root), "hooks.py")
    with _lock:
        if path not in _loaded:
            if os.path.isfile(path):
                name = "problem_hooks_" + str(len(_loaded))
                spec = importlib.util.spec_from_file_location(name, path)
                module = importlib.util.module_from_spec(spec)
                spec.loader.exec_module(module)
                _loaded[path] = module
            else:
                _loaded[path] = _Nothing()
        return _loaded[path]


def of(p):
    """The hooks of a loaded problem."""
    return of_folder(p.root)


def get(p, name, default=None):
    return getattr(of(p), name, default)


def plain_size(data):
    return f"{len(data)} bytes"


def size(p, data):
    """The size of a test in the problem's own terms (its shrink_size, else
    its bytes)."""
    return get(p, "shrink_size", plain_size)(data)
