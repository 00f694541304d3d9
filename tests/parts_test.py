"""A script that tests/CMakeLists.txt registers as several tests, each with
some of its classes or methods (python_test's ARGS), has each of its tests
in exactly one of them: a class added to the script and to none of its
parts would never run. The parts come as arguments, SCRIPT|NAME,NAME..."""
import importlib.util
import os
import sys
import unittest

PARTS = sys.argv[1:]


def ids(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from ids(item)
        else:
            yield item.id()


class Parts(unittest.TestCase):
    def test_every_test_of_a_split_script_is_in_one_part(self):
        scripts = {}
        for part in PARTS:
            script, names = part.split("|")
            scripts.setdefault(script, []).append(names.split(","))
        if not scripts:
            self.skipTest("no script is split")
        loader = unittest.TestLoader()
        for script, parts in scripts.items():
            with self.subTest(script=os.path.basename(script)):
                sys.path.insert(0, os.path.dirname(script))
                name = os.path.splitext(os.path.basename(script))[0]
                spec = importlib.util.spec_from_file_location(name, script)
                module = importlib.util.module_from_spec(spec)
                sys.modules[name] = module
                spec.loader.exec_module(module)
                every = sorted(ids(loader.loadTestsFromModule(module)))
                chosen = sorted(i for names in parts
                                for i in ids(loader.loadTestsFromNames(names, module)))
                self.assertEqual(chosen, every)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
