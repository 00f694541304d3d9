# stdio_wrapper.py: the prologue that lets a Python program reading
# "<problem>.in" and writing "<problem>.out" in its working directory run
# where it is given standard input and standard output only. Placed before
# the program's own unchanged text, after a line setting WRAPPED_PROBLEM to
# the files' stem.
#
# A private folder is made (under $TMPDIR, else /tmp), standard input is
# copied to <problem>.in there and the program runs with that folder as its
# working directory; when it ends, however it ends short of a signal,
# <problem>.out is copied to standard output and the folder is removed. Its
# exit status is the program's. Runs started together, in one working
# directory, never see each other's files.
import atexit as _wrapper_atexit
import os as _wrapper_os
import shutil as _wrapper_shutil
import sys as _wrapper_sys
import tempfile as _wrapper_tempfile

_wrapper_folder = _wrapper_tempfile.mkdtemp(prefix="wrapped.")
with open(_wrapper_os.path.join(_wrapper_folder, WRAPPED_PROBLEM + ".in"), "wb") as _wrapper_file:
    _wrapper_shutil.copyfileobj(_wrapper_sys.stdin.buffer, _wrapper_file)


def _wrapper_finish(folder=_wrapper_folder, out=_wrapper_sys.stdout.buffer):
    try:
        with open(_wrapper_os.path.join(folder, WRAPPED_PROBLEM + ".out"), "rb") as f:
            _wrapper_shutil.copyfileobj(f, out)
        out.flush()
    except OSError:
        pass
    _wrapper_shutil.rmtree(folder, ignore_errors=True)


_wrapper_atexit.register(_wrapper_finish)
_wrapper_os.chdir(_wrapper_folder)
del _wrapper_file
