#!/usr/bin/env python3
"""The layering check on a small tree (layering_fixture/): configured once by CMake, so the
link graph is the one CMake writes, then checked clean and with one wrong include at a time."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CHECKER = os.path.join(ROOT, "scripts", "check_layering.py")
FIXTURE = os.path.join(HERE, "layering_fixture")

# (case, file, line appended to it, what the fault names)
WRONG = [
    ("a platform folder includes a later one", "platform/base/base.cpp",
     '#include "platform/kernel/kernel.h"',
     "platform/base/base.cpp:3: includes \"platform/kernel/kernel.h\", but platform/kernel comes "
     "after platform/base in the build order"),
    ("a folder includes a later folder", "platform/kernel/kernel.cpp",
     '#include "utility/utility.h"', "comes after platform/kernel in the build order"),
    ("a private dependency of a dependency is not linked", "storage/store.cpp",
     '#include "platform/kernel/kernel.h"',
     "storage/store.cpp:4: includes \"platform/kernel/kernel.h\", but storage does not link "
     "platform_kernel"),
    ("a test includes what its program does not link", "platform/kernel/tests/kernel_test.cpp",
     '#include "utility/utility.h"', "but platform_kernel_tests does not link utility"),
    ("a header others read needs a private dependency", "utility/utility.h",
     '#include "platform/kernel/kernel.h"',
     "utility/utility.h:4: includes \"platform/kernel/kernel.h\" and is read by storage/store.cpp, "
     "so utility must link platform_kernel PUBLIC"),
    ("a relative include reaches into another folder", "platform/base/base.h",
     '#include "../kernel/kernel.h"', "but platform/kernel comes after platform/base"),
    ("a header without a target of its own", "platform/base/extra.h",
     '#include "utility/utility.h"', "platform/base/extra.h:1: includes \"utility/utility.h\", but "
     "utility comes after platform/base"),
    ("a sub-folder includes a later one", "app/core/core.cpp", '#include "app/shell/shell.h"',
     "app/core/core.cpp:3: includes \"app/shell/shell.h\", but app/shell comes after app/core in "
     "the order of app's sub-folders"),
    ("a test includes another folder's tests", "storage/tests/store_test.cpp",
     '#include "platform/kernel/tests/kernel_fixture.h"',
     "storage/tests/store_test.cpp:1: includes \"platform/kernel/tests/kernel_fixture.h\" from "
     "the tests of platform/kernel; what other folders' tests share belongs in a testing/ folder"),
    ("a folder the order does not list", "extra/CMakeLists.txt", "add_library(extra STATIC x.cpp)",
     "extra/CMakeLists.txt: extra is not in the build order"),
]


def run_checker(root, graph):
    p = subprocess.run([sys.executable, CHECKER, "--root", root, "--graph", graph],
                       capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


class LayeringCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="layering_test_")
        cls.clean = os.path.join(cls.tmp, "clean")
        shutil.copytree(FIXTURE, cls.clean)
        build = os.path.join(cls.tmp, "build")
        cmake = os.environ.get("CMAKE_COMMAND", "cmake")
        p = subprocess.run([cmake, "-S", cls.clean, "-B", build,
                            f"-DQV_LAYERING_CMAKE={os.path.join(ROOT, 'cmake', 'Layering.cmake')}"],
                           capture_output=True, text=True)
        if p.returncode != 0:
            raise RuntimeError("the fixture does not configure:\n" + p.stdout + p.stderr)
        cls.graph = os.path.join(build, "layering_graph.txt")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_clean_tree_passes(self):
        rc, out = run_checker(self.clean, self.graph)
        self.assertEqual(rc, 0, out)

    def test_each_wrong_include_fails(self):
        for case, path, line, fault in WRONG:
            with self.subTest(case):
                tree = os.path.join(self.tmp, "case")
                shutil.rmtree(tree, ignore_errors=True)
                shutil.copytree(self.clean, tree)
                full = os.path.join(tree, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "a") as f:
                    f.write(line + "\n")
                rc, out = run_checker(tree, self.graph)
                self.assertEqual(rc, 1, out)
                self.assertIn(fault, out)
                self.assertEqual(out.count("\n"), 2, "one fault and the summary:\n" + out)

    def test_named_upward_include_that_is_gone_fails(self):
        tree = os.path.join(self.tmp, "gone")
        shutil.rmtree(tree, ignore_errors=True)
        shutil.copytree(self.clean, tree)
        with open(os.path.join(tree, "app/core/bridge.cpp"), "w") as f:
            f.write("int Bridge() { return 0; }\n")
        rc, out = run_checker(tree, self.graph)
        self.assertEqual(rc, 1, out)
        self.assertIn("app/core/bridge.cpp: is allowed to include from shell, but no longer does", out)

    def test_unreadable_graph_is_an_error(self):
        bad = os.path.join(self.tmp, "bad_graph.txt")
        with open(bad, "w") as f:
            f.write("order\tplatform/base\nlink\tnobody\tplatform_base\n")
        for graph in (bad, os.path.join(self.tmp, "missing.txt")):
            with self.subTest(graph):
                rc, out = run_checker(self.clean, graph)
                self.assertEqual(rc, 2, out)
                self.assertIn("check_layering:", out)


if __name__ == "__main__":
    unittest.main()
