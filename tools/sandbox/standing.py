"""Standing sandboxes: bubblewrap started once with the run guard's
server as its first process, kept for one run after another, one per run
going on at once."""
import array
import os
import select
import socket
import subprocess
import tempfile

from sandbox import folders, setup as machine


class Standing:
    """A sandbox kept for one run after another: bubblewrap started once,
    its first process the run guard's server (runguard --serve), which
    gives every run a PID, mount and IPC namespace of its own, with its own
    /proc and folder and the guard as the first process of that PID
    namespace. Starting and tearing down a whole sandbox per run cost the
    machine more than many short programs. The folder bound at /judge holds
    the guard and, read-only, the program of the current run."""

    def __init__(self, setup, guard):
        self.folder = tempfile.mkdtemp(prefix="s", dir=setup.folder)
        os.chmod(self.folder, 0o711)
        os.link(guard, os.path.join(self.folder, "runguard"))
        self.placed = None  # (name, inode) of the program in the folder
        self.broken = False
        self.socket, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        (args_r, args_w), (err_r, err_w) = os.pipe(), os.pipe()
        # The server's socket, not the judge's thread (--die-with-parent),
        # keeps the sandbox: it ends when the judge is gone, whichever
        # thread started it.
        args = machine.mounts() + [
            "--ro-bind", self.folder, "/judge", "--dir", "/box", "--remount-ro", "/",
            "--chdir", "/", "--cap-add", "CAP_SYS_ADMIN", "--cap-add", "CAP_SYS_RESOURCE"]
        try:
            # The arguments go through a pipe, so no run's /proc shows them.
            os.write(args_w, b"".join(a.encode() + b"\0" for a in args))
            os.close(args_w)
            self.process = subprocess.Popen(
                [setup.bwrap, "--args", str(args_r), "--", "/judge/runguard", "--serve",
                 str(theirs.fileno())], pass_fds=[args_r, theirs.fileno()],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err_w,
                env=machine.environment(), **setup.user())
        except BaseException:
            _close(args_w)
            os.close(err_r)
            self.socket.close()
            raise
        finally:
            os.close(args_r)
            os.close(err_w)
            theirs.close()
        ready, _, _ = select.select([self.socket], [], [], 30)
        hello = self.socket.recv(4096) if ready else b""
        if hello != b"ready":
            self.close()
            os.set_blocking(err_r, False)
            try:
                message = os.read(err_r, 65536).decode(errors="replace")
            except BlockingIOError:
                message = ""
            os.close(err_r)
            raise RuntimeError("the sandbox failed: " +
                               (hello.decode(errors="replace") + " " + message).strip()[-500:])
        os.close(err_r)

    def place(self, setup, binary):
        """/judge/NAME inside: the program at binary, read-only, and no
        program of an earlier run."""
        name = os.path.basename(binary)
        target = os.path.join(self.folder, name)
        gone = None
        while True:
            copy = setup.readable_copy(binary, gone)
            with setup.lock:  # no copy goes while it is linked here
                try:
                    if self.placed != (name, os.stat(copy).st_ino):
                        if self.placed and self.placed[0] != name and \
                                os.path.lexists(os.path.join(self.folder, self.placed[0])):
                            os.unlink(os.path.join(self.folder, self.placed[0]))
                        self.placed = None
                        if os.path.lexists(target + ".new"):
                            os.unlink(target + ".new")
                        os.link(copy, target + ".new")
                        os.replace(target + ".new", target)
                        self.placed = (name, os.stat(target).st_ino)
                    return "/judge/" + name
                except FileNotFoundError:
                    if os.path.exists(copy) or not os.path.isdir(self.folder):
                        raise
            # The copy went between the two (an older one the cache let
            # go): a new one, not the cache's word for it again.
            gone = copy

    def request(self, arguments, fds):
        data = b"".join(a.encode() + b"\0" for a in arguments)
        self.socket.sendmsg([data], [(socket.SOL_SOCKET, socket.SCM_RIGHTS,
                                      array.array("i", fds).tobytes())])

    def close(self):
        """Ends the sandbox and everything in it."""
        self.broken = True
        self.socket.close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        folders.remove_tree(self.folder)


def take(setup, binary):
    """A standing sandbox no run is using, started when none is left."""
    with setup.lock:
        if setup.free:
            return setup.free.pop()
    standing = Standing(setup, setup.run_guard(binary))
    with setup.lock:
        setup.standing.append(standing)
    return standing


def give_back(setup, standing):
    if standing.broken:
        with setup.lock:
            if standing in setup.standing:
                setup.standing.remove(standing)
        standing.close()
        return
    with setup.lock:
        setup.free.append(standing)


def _close(fd):
    try:
        os.close(fd)
    except OSError:
        pass
