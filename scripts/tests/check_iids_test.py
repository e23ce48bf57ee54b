#!/usr/bin/env python3
"""The id check on a small tree made in a temporary folder (clean, then with one fault or one
allowed sharing at a time), and on the fixture tree beside this file (ids_fixture)."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(os.path.dirname(HERE), "check_iids.py")

GUID_A = "{11111111-2222-3333-4444-555555555555}"
GUID_B = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}"

# The clean tree: two interfaces, the macro's own definition, and a build folder whose
# generated copy of a header is not read.
CLEAN = {
    "platform/com/unknwn.h": '#define QV_DEFINE_IID(I, text) struct I;\n',
    "lower/faces.h": f'QV_DEFINE_IID(IFirst, "{GUID_A}");\nstruct IFirst : IUnknown {{}};\n',
    "upper/other.h": f'QV_DEFINE_IID(\n    ISecond,\n    "{GUID_B}");\n',
    "build/lower/faces.h": f'QV_DEFINE_IID(IFirst, "{GUID_A}");\n',
}

# (case, file added, its text, allow-list text, expected exit status, what the output names)
CASES = [
    ("one GUID under two names", "upper/copy.h", f'QV_DEFINE_IID(ICopy, "{GUID_A.lower()}");',
     "", 1, "{11111111-2222-3333-4444-555555555555} is declared under 2 names: IFirst "
     "(lower/faces.h:1), ICopy (upper/copy.h:1)"),
    ("a second name by alias", "upper/alias.h",
     "inline constexpr IID IID_IAlias = IID_IFirst;", "", 1, "IAlias (upper/alias.h:1)"),
    ("one name declared twice", "upper/again.h",
     '\n\nQV_DEFINE_IID(IFirst, "{99999999-2222-3333-4444-555555555555}");', "", 1,
     "IFirst is declared 2 times: lower/faces.h:1, upper/again.h:3"),
    ("one name twice under one GUID", "tests/fake.h", f'QV_DEFINE_IID(ISecond, "{GUID_B}");',
     "", 1, "is declared 2 times as ISecond"),
    ("an allowed pair", "upper/copy.h", f'QV_DEFINE_IID(ICopy, "{GUID_A}");',
     f"{GUID_A} IFirst ICopy # told apart by the object asked\n", 0, "one name each"),
    ("an allowed pair with a third name", "upper/copy.h",
     f'QV_DEFINE_IID(ICopy, "{GUID_A}");\nQV_DEFINE_IID(IThird, "{GUID_A}");',
     f"{GUID_A} IFirst ICopy # told apart by the object asked\n", 1,
     "is declared under 3 names"),
    ("an allow-list entry that no longer matches", None, None,
     f"{GUID_A} IFirst IGone # shared once\n", 1,
     "{11111111-2222-3333-4444-555555555555} is allowed for IFirst IGone, but the tree "
     "declares it for IFirst"),
    ("an allow-list entry without its reason", None, None, f"{GUID_A} IFirst ICopy\n", 2,
     "needs its reason after '#'"),
    ("an allow-list entry with one name", None, None, f"{GUID_A} IFirst # alone\n", 2,
     "expected '{GUID} Name1 Name2 ... # reason'"),
]


def write(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "a", encoding="utf-8") as f:
            f.write(text + "\n")


def run_checker(root, allow=None):
    args = [sys.executable, CHECKER, "--root", root]
    if allow is not None:
        args += ["--allow", allow]
    p = subprocess.run(args, capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


class IidCheck(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="iid_test_")
        self.addCleanup(shutil.rmtree, self.tmp)
        self.root = os.path.join(self.tmp, "tree")
        write(self.root, CLEAN)

    def test_clean_tree_passes(self):
        status, out = run_checker(self.root)
        self.assertEqual(status, 0, out)
        self.assertIn("2 declarations, one name each", out)

    def test_faults_and_allowed_sharing(self):
        for case, rel, text, allow, expected, message in CASES:
            with self.subTest(case):
                root = os.path.join(self.tmp, case.replace(" ", "_"))
                shutil.copytree(self.root, root)
                if rel:
                    write(root, {rel: text})
                allow_path = None
                if allow:
                    allow_path = os.path.join(self.tmp, case.replace(" ", "_") + ".txt")
                    with open(allow_path, "w", encoding="utf-8") as f:
                        f.write("# shared on purpose\n\n" + allow)
                status, out = run_checker(root, allow_path)
                self.assertEqual(status, expected, out)
                self.assertIn(message, out)

    def test_missing_allow_list_is_bad_input(self):
        status, out = run_checker(self.root, os.path.join(self.tmp, "absent.txt"))
        self.assertEqual(status, 2, out)
        self.assertIn("cannot read the allow-list", out)


class IdFixture(unittest.TestCase):
    """ids_fixture: lower/ids.h names the messages, upper/ names one again and writes some raw,
    in its code and in its tests."""

    FIXTURE = os.path.join(HERE, "ids_fixture")

    def run_fixture(self, allow="allow.txt"):
        return run_checker(self.FIXTURE, os.path.join(self.FIXTURE, allow))

    def test_fixture_faults(self):
        status, out = self.run_fixture()
        self.assertEqual(status, 1, out)
        faults = [line for line in out.splitlines() if not line.startswith("check_iids:")]
        self.assertEqual(sorted(faults), sorted([
            "0x80010000 is declared under 2 names: OpenThing (lower/ids.h:3), "
            "kOpenThingAgain (upper/events.h:7)",
            "upper/user.cpp:8: raw 0x80010001 where a name stands for it: CloseThing",
            "upper/user.cpp:10: raw {0A1B2C3D-0000-4000-8000-000000000001} where a name stands "
            "for it: kThingSpace",
            "upper/second/user2.cpp:3: raw 0x80030006 where a name stands for it: kFirstName",
            "upper/tests/user_test.cpp:17: raw 0x80010001 where a name stands for it: CloseThing",
            "upper/tests/user_test.cpp:19: raw 0x80040002 where a name stands for it: kSample",
        ]), out)
        # Not faults: the allowed pair, the flag bit, comments and strings, a name above the
        # folder (or the sub-folder) that writes the value, a value nobody names; in a test, a
        # line that pins a name's value, a byte of a stream, a name in a header the test does
        # not include, a name declared inside another test.
        for quiet in ("0x80010005", "0x80000000", "user.cpp:4", "user.cpp:5", "below.cpp",
                      "0x80030003", "early.cpp", "user_test.cpp:8", "user_test.cpp:9",
                      "user_test.cpp:14", "user_test.cpp:18"):
            self.assertNotIn(quiet, out)

    def test_fixture_without_its_allow_list_faults_the_shared_value(self):
        status, out = run_checker(self.FIXTURE)
        self.assertEqual(status, 1, out)
        self.assertIn("0x80010005 is declared under 2 names: PositionThing (lower/ids.h:4), "
                      "kEventShared (upper/events.h:4)", out)

    def test_allowed_raw_id(self):
        tmp = tempfile.mkdtemp(prefix="iid_raw_")
        self.addCleanup(shutil.rmtree, tmp)
        path = os.path.join(tmp, "allow.txt")
        with open(os.path.join(self.FIXTURE, "allow.txt"), encoding="utf-8") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(text + "raw upper/user.cpp 0x80010001 # cannot include lower/ids.h\n")
        status, out = run_checker(self.FIXTURE, path)
        self.assertEqual(status, 1, out)
        self.assertNotIn("user.cpp:8", out)
        self.assertIn("kOpenThingAgain", out)

    def test_id_allow_entries(self):
        tmp = tempfile.mkdtemp(prefix="iid_allow_")
        self.addCleanup(shutil.rmtree, tmp)
        for text, status, message in (
                ("0x80010005 PositionThing # alone\n", 2, "expected"),
                ("0x80010005 PositionThing kEventShared\n", 2, "needs its reason"),
                ("0x80010005 PositionThing kEventShared #\n", 2, "needs its reason"),
                ("raw upper/user.cpp 0x80010002 # gone\n", 1,
                 "upper/user.cpp is allowed a raw 0x80010002, but writes none"),
                ("raw upper/user.cpp # no value\n", 2, "expected 'raw"),
                ("0x80010005 PositionThing kGone # once\n", 1,
                 "0x80010005 is allowed for PositionThing kGone, but the tree declares it for "
                 "PositionThing kEventShared")):
            with self.subTest(text):
                path = os.path.join(tmp, "allow.txt")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
                got, out = run_checker(self.FIXTURE, path)
                self.assertEqual(got, status, out)
                self.assertIn(message, out)


if __name__ == "__main__":
    unittest.main()
