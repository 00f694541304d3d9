"""SHA-256 of files, as every key and fingerprint of the tools takes it."""
import hashlib
import os
import threading


def bytes_digest(data):
    """SHA-256 of bytes (an output, a text)."""
    return hashlib.sha256(data).hexdigest()


def file_digest(path):
    """SHA-256 of a file's bytes."""
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


class Digests:
    """file_digest of files, each read once per (path, size, mtime)."""

    def __init__(self):
        self.known = {}
        self.lock = threading.Lock()

    def __call__(self, path):
        st = os.stat(path)
        stamp = (path, st.st_size, st.st_mtime_ns)
        with self.lock:
            if stamp in self.known:
                return self.known[stamp]
        found = file_digest(path)
        with self.lock:
            self.known[stamp] = found
        return found
