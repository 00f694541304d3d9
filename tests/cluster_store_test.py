"""A cluster worker's store of shipped files, problem trees and compiled
mutants: pruning removes what no task used for the days kept and nothing
else, a task's use keeps an old entry, and what was pruned is laid out
again when a task names it."""
import os
import shutil
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from cluster import content  # noqa: E402

DAY = 86400


def age(path, days):
    stamp = time.time() - days * DAY
    os.utime(path, (stamp, stamp))


class Prune(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="store-test.")
        self.addCleanup(shutil.rmtree, self.work)
        saved = tempfile.tempdir
        tempfile.tempdir = os.path.join(self.work, "tmp")   # the store's folder
        os.makedirs(tempfile.tempdir)
        self.addCleanup(setattr, tempfile, "tempdir", saved)

    def shipped(self, name, text):
        """(File, bytes) of a file of the client's with text."""
        path = os.path.join(self.work, name)
        with open(path, "w") as f:
            f.write(text)
        return content.file(path)

    def test_what_no_task_used_for_the_days_kept_goes(self):
        days = content.KEEP_DAYS
        cases = [  # (name, its age in days, used by a task since, kept)
            ("fresh", 0, False, True),
            ("within the days", days - 1, False, True),
            ("old", days + 1, False, False),
            ("old, used again", days + 1, True, True),
        ]
        laid = {}
        for name, days_old, _, _ in cases:
            f, data = self.shipped(name.replace(" ", "_").replace(",", ""), f"{name}\n")
            path = content.path_of(f, data)
            age(os.path.dirname(path), days_old)
            age(path, days_old)   # the object too: one file, linked
            laid[name] = (f, data, path)
        mutant = os.path.join(content.store(), "mutants", "0" * 32)
        os.makedirs(os.path.dirname(mutant))
        with open(mutant, "w") as f:
            f.write("a mutant compiled long ago\n")
        age(mutant, days + 1)
        for name, _, again, _ in cases:
            if again:
                self.assertEqual(content.path_of(*laid[name][:2]), laid[name][2])
        removed = content.prune()
        for name, _, _, kept in cases:
            with self.subTest(entry=name):
                self.assertEqual(os.path.exists(laid[name][2]), kept)
        self.assertFalse(os.path.exists(mutant))
        self.assertGreater(removed, 0)
        limit = time.time() - days * DAY
        for kind in content.KINDS:
            folder = os.path.join(content.store(), kind)
            for entry in os.listdir(folder) if os.path.isdir(folder) else []:
                with self.subTest(left=f"{kind}/{entry}"):
                    self.assertGreater(os.lstat(os.path.join(folder, entry)).st_mtime, limit)
        f, data, path = laid["old"]
        self.assertEqual(content.path_of(f, data), path)
        with open(path) as got:
            self.assertEqual(got.read(), "old\n")
        self.assertEqual(content.prune(), 0)


    def test_workers_laying_out_the_same_files_at_once(self):
        # Each object is written by whichever worker comes first, and
        # replaced by any other that found it missing meanwhile: every
        # worker still gets every file whole.
        shipped = [self.shipped(f"file{k}", f"file {k}\n" * 100) for k in range(150)]
        workers = []
        for _ in range(8):
            pid = os.fork()
            if pid == 0:
                status = 0
                try:
                    for f, data in shipped:
                        with open(content.path_of(f, data), "rb") as got:
                            status |= got.read() != data
                except BaseException:
                    status = 2
                os._exit(status)
            workers.append(pid)
        statuses = [os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]) for pid in workers]
        self.assertEqual(statuses, [0] * len(workers))


if __name__ == "__main__":
    unittest.main()
