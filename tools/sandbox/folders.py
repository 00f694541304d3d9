"""The judge's folders on disk: removed whatever modes a run gave its
files, and those of judges that were killed found by their lock."""
import fcntl
import os
import shutil
import stat


def remove_tree(path):
    """Removes a folder of the judge's whatever modes a run gave its files
    (never changing anything above it)."""
    top = os.path.abspath(path)

    def allow(function, failed, _):
        failed = os.path.abspath(failed)
        if failed == top or not failed.startswith(top + os.sep):
            return
        try:
            os.chmod(os.path.dirname(failed), stat.S_IRWXU)
            if os.path.isdir(failed) and not os.path.islink(failed):
                os.chmod(failed, stat.S_IRWXU)
                shutil.rmtree(failed, ignore_errors=True)
            else:
                os.unlink(failed)
        except OSError:
            pass
    if os.path.isdir(top):
        shutil.rmtree(top, onerror=allow)
        shutil.rmtree(top, ignore_errors=True)


FOLDER_PREFIX = "judge-folder."


def remove_stale(top):
    """Removes the folders left by judges that were killed: a judge's
    folder holds a lock file it keeps locked while it lives, whatever PID
    namespace it runs in."""
    try:
        names = [n for n in os.listdir(top) if n.startswith(FOLDER_PREFIX)]
    except OSError:
        return
    for name in names:
        folder = os.path.join(top, name)
        try:
            fd = os.open(os.path.join(folder, "lock"), os.O_RDONLY | os.O_CLOEXEC)
        except OSError:
            continue
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            continue  # a judge that lives
        finally:
            os.close(fd)
        remove_tree(folder)


def traversable_by_others(path):
    """Whether every folder from / to path lets any user through."""
    path = os.path.abspath(path)
    while True:
        try:
            if not os.stat(path).st_mode & stat.S_IXOTH:
                return False
        except OSError:
            return False
        if path == "/":
            return True
        path = os.path.dirname(path)
