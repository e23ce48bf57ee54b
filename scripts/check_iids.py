#!/usr/bin/env python3
"""Checks that every interface identifier is declared once, under one name.

An interface is declared with QV_DEFINE_IID(Name, "{guid}") (platform/com/unknwn.h) or, for a
second name of the same IID, `inline constexpr IID IID_Name = IID_Other;` (an alias whose
target the tree does not declare is not counted). The check reads every
source file of the tree (tests included: a test's fake declares no interface of its own under
an IID the system uses) and fails when one GUID is declared under two names, or one name is
declared twice, unless the allow-list names that GUID with the names that share it and why.

Allow-list lines: "{GUID} Name1 Name2 ... # reason"; blank lines and lines starting with #
are skipped.

Usage: check_iids.py --root <tree> [--allow <file>]
Exit status 0 when the tree is clean, 1 with one line per fault otherwise, 2 on bad input.
"""

import argparse
import os
import re
import sys

SOURCE_EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".inc")
DEFINE_RE = re.compile(r'QV_DEFINE_IID\(\s*(\w+)\s*,\s*"(\{?[0-9A-Fa-f-]{36}\}?)"\s*\)')
ALIAS_RE = re.compile(r'\bconstexpr\s+(?:const\s+)?IID\s+IID_(\w+)\s*=\s*(?:\w+::)*IID_(\w+)\s*;')
SKIP_DIRS = {".git", "scripts"}


def normal(guid):
    return guid.strip("{}").upper()


def read_allow(path):
    allowed = {}
    if not path:
        return allowed
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise ValueError(f"{path}: cannot read the allow-list ({e.strerror})")
    for number, line in enumerate(lines, 1):
        text = line.split("#", 1)[0].split()
        if not text:
            continue
        if len(text) < 3 or not re.fullmatch(r"\{?[0-9A-Fa-f-]{36}\}?", text[0]):
            raise ValueError(f"{path}:{number}: expected '{{GUID}} Name1 Name2 ... # reason'")
        if "#" not in line:
            raise ValueError(f"{path}:{number}: an allowed IID needs its reason after '#'")
        allowed[normal(text[0])] = set(text[1:])
    return allowed


def declarations(root):
    """(name, GUID, where) of every declaration; an alias takes the GUID of the name it copies."""
    found, aliases = [], []
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        top = rel_dir.split(os.sep)[0]
        if top in SKIP_DIRS or top.startswith("build"):
            dirnames[:] = []
            continue
        dirnames.sort()
        for name in sorted(filenames):
            if not name.endswith(SOURCE_EXTENSIONS):
                continue
            path = os.path.join(dirpath, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            rel = os.path.relpath(path, root)
            # A declaration may span lines; the macro's own definition declares nothing.
            for regex, into in ((DEFINE_RE, found), (ALIAS_RE, aliases)):
                for m in regex.finditer(text):
                    line_start = text.rfind("\n", 0, m.start()) + 1
                    if text[line_start:m.start()].lstrip().startswith("#define"):
                        continue
                    where = f"{rel}:{text.count(chr(10), 0, m.start()) + 1}"
                    into.append((m.group(1), m.group(2), where))
    found = [(n, normal(g), w) for n, g, w in found]
    guid_of = {}
    for n, g, _ in found:
        guid_of.setdefault(n, g)
    # An alias of an alias resolves once its target has.
    pending = aliases
    while pending:
        unresolved = [a for a in pending if a[1] not in guid_of]
        for n, target, w in pending:
            if target in guid_of:
                found.append((n, guid_of[target], w))
                guid_of.setdefault(n, guid_of[target])
        if len(unresolved) == len(pending):
            break
        pending = unresolved
    return found


def check(root, allowed):
    decls = declarations(root)
    by_guid, by_name = {}, {}
    for name, guid, where in decls:
        by_guid.setdefault(guid, []).append((name, where))
        by_name.setdefault(name, []).append((guid, where))
    faults = []
    for guid, entries in sorted(by_guid.items()):
        names = {n for n, _ in entries}
        if len(names) > 1 and names != allowed.get(guid):
            listed = ", ".join(f"{n} ({w})" for n, w in entries)
            faults.append(f"{{{guid}}} is declared under {len(names)} names: {listed}")
    for name, entries in sorted(by_name.items()):
        if len(entries) > 1:
            listed = ", ".join(w for _, w in entries)
            faults.append(f"{name} is declared {len(entries)} times: {listed}")
    for guid, names in sorted(allowed.items()):
        present = {n for n, _ in by_guid.get(guid, [])}
        if present != names:
            faults.append(f"{{{guid}}} is allowed for {' '.join(sorted(names))}, but the tree "
                          f"declares it for {' '.join(sorted(present)) or 'nothing'}")
    return faults, len(decls)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--allow", help="the allow-list of IIDs shared on purpose")
    args = parser.parse_args(argv)
    try:
        allowed = read_allow(args.allow)
    except ValueError as e:
        print(f"check_iids: {e}", file=sys.stderr)
        return 2
    faults, count = check(os.path.abspath(args.root), allowed)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_iids: {len(faults)} fault(s) in {count} declarations")
        return 1
    print(f"check_iids: {count} declarations, one name each")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
