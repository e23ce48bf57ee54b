#!/usr/bin/env python3
"""Checks that every identifier of the tree is declared once, under one name, and used by name.

Three kinds of identifier are read from every source file of the tree (tests included):
- interfaces: QV_DEFINE_IID(Name, "{guid}") (platform/com/unknwn.h) or, for a second name of
  the same IID, `inline constexpr IID IID_Name = IID_Other;` (an alias whose target the tree
  does not declare is not counted);
- other GUID constants: `Name = qv::MakeGuid("{guid}")`;
- message, event, command and class ids: `constexpr DWORD Name = 0x8...;` (also UINT, ULONG,
  uint32_t, unsigned, LONG; one declaration may name several). 0x80000000 alone is a flag bit,
  not an id, and is not read.

It fails when one GUID or id value is declared twice (under two names, or one name twice), when
one interface name is declared twice, and when code outside a declaration writes an id value
(0x8...) or a GUID (qv::MakeGuid("...")) that a name stands for: for the program's code, a name
declared in the file or in a header of its own folder or a folder below it (a folder's
sub-folders in their ORDER); for test code (tests/, testing/, fuzz/), a name declared at
namespace scope earlier in the file or in a header the file includes, directly or through other
headers of the tree. A test may still write a value raw on a line that also names it (it pins
the name's value) and as a byte of a stream it builds (the argument of .u16(...) or .u32(...)).
A raw 0x8000xxxx, the flag bit over a small number, is not read. Comments and string literals
are not code. Folders are ranked by QV_BUILD_ORDER in the tree's CMakeLists.txt (a tree without
it ranks every folder alike), and the sub-folders of a folder by the `ORDER` of its own
CMakeLists.txt.

Allow-list lines: "{GUID} Name1 Name2 ... # reason" or "0x8XXXXXXX Name1 Name2 ... # reason",
naming every declaration of a value shared on purpose (two meanings in different id spaces),
or "raw path/file.cpp 0x8XXXXXXX # reason" for a file that cannot include the name's header;
blank lines and lines starting with # are skipped.

Usage: check_iids.py --root <tree> [--allow <file>]
Exit status 0 when the tree is clean, 1 with one line per fault otherwise, 2 on bad input.
"""

import argparse
import os
import re
import sys

SOURCE_EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".inc")
GUID_TEXT = r"\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}?"
DEFINE_RE = re.compile(r'QV_DEFINE_IID\(\s*(\w+)\s*,\s*"(' + GUID_TEXT + r')"\s*\)')
ALIAS_RE = re.compile(r'\bconstexpr\s+(?:const\s+)?IID\s+IID_(\w+)\s*=\s*(?:\w+::)*IID_(\w+)\s*;')
MAKEGUID_RE = re.compile(r'(?:\bqv::)?\bMakeGuid\(\s*"(' + GUID_TEXT + r')"\s*\)')
GUID_DECL_RE = re.compile(r'\b(\w+)\s*(?:=|\{)\s*(?:qv::)?MakeGuid\(\s*"(' + GUID_TEXT + r')"')
ID_TYPES = r"(?:DWORD|UINT|ULONG|LONG|uint32_t|std::uint32_t|unsigned(?:\s+int|\s+long)?)"
ID_STATEMENT_RE = re.compile(r'\b(?:constexpr|const)\s+' + ID_TYPES + r'\s+([^;(){}]*?);')
ID_DECLARATOR_RE = re.compile(r'(?:^|,)\s*(\w+)\s*=\s*(0[xX]8[0-9A-Fa-f]{7})[uUlL]*\s*(?=,|$)')
ID_LITERAL_RE = re.compile(r'(?<![\w.])0[xX](8[0-9A-Fa-f]{7})[uUlL]*(?![\w.])')
FLAG_BIT = "80000000"
OTHER_CONSTANT_RE = re.compile(r'\b(?:constexpr|const)\s+(?!' + ID_TYPES + r'\s)[\w:<>]+\s+\w+\s*=\s*'
                               r'(?:[\w:<>]+\s*\()*\s*0[xX]8[0-9A-Fa-f]{7}[uUlL]*\s*\)*\s*;')
SKIP_DIRS = {".git", "scripts"}
# Test code: its raw values are read against the names it includes.
TEST_DIRS = {"tests", "testing", "fuzz"}
INCLUDE_RE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)
# A namespace opening, any other opening brace, a closing brace.
BRACE_RE = re.compile(r'\bnamespace\s+[\w:]*\s*\{|\bextern\s+\{|\{|\}')
# A test's byte of a stream it builds: the value as written to a file, not an id in use.
STREAM_BYTE_RE = re.compile(r'\.u(?:16|32)\(\s*$')
# Comments, string and character literals: blanked before the code is read for raw ids.
NOT_CODE_RE = re.compile(r'R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|'
                         r"(?<![0-9A-Fa-f])'(?:\\.|[^'\\\n])+'|//[^\n]*|/\*.*?\*/", re.S)


def normal(guid):
    return guid.strip("{}").upper()


def id_value(text):
    return "0x" + text[-8:].upper()


def read_allow(path):
    """{key: sorted names}; a key is a GUID (upper case, no braces) or an id "0x8XXXXXXX"."""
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
        if text[0] == "raw":
            if len(text) != 3 or not re.fullmatch(r"0[xX]8[0-9A-Fa-f]{7}", text[2]):
                raise ValueError(f"{path}:{number}: expected 'raw path/file.cpp 0x8XXXXXXX # reason'")
            if "#" not in line or not line.split("#", 1)[1].strip():
                raise ValueError(f"{path}:{number}: an allowed raw id needs its reason after '#'")
            allowed[("raw", text[1], id_value(text[2]))] = []
            continue
        if re.fullmatch(GUID_TEXT, text[0]):
            key = normal(text[0])
        elif re.fullmatch(r"0[xX]8[0-9A-Fa-f]{7}", text[0]):
            key = id_value(text[0])
        else:
            key = None
        if len(text) < 3 or key is None:
            raise ValueError(f"{path}:{number}: expected '{{GUID}} Name1 Name2 ... # reason' "
                             "or '0x8XXXXXXX Name1 Name2 ... # reason'")
        if "#" not in line or not line.split("#", 1)[1].strip():
            raise ValueError(f"{path}:{number}: an allowed sharing needs its reason after '#'")
        allowed[key] = sorted(text[1:])
    return allowed


def read_order(root):
    """The build order's folders (QV_BUILD_ORDER of the root CMakeLists.txt), lowest first."""
    try:
        with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return []
    m = re.search(r"set\(\s*QV_BUILD_ORDER\s+([^)]*)\)", text)
    if not m:
        return []
    return [w for w in re.sub(r"#[^\n]*", "", m.group(1)).split()]


def read_suborders(root, order):
    """{folder: [sub-folder, ...]} from the `ORDER a b c` of a folder's CMakeLists.txt."""
    subs = {}
    for folder in order:
        try:
            with open(os.path.join(root, folder, "CMakeLists.txt"), encoding="utf-8") as f:
                text = f.read()
        except OSError:
            continue
        m = re.search(r"\bORDER\s+([\w\s]+?)\)", re.sub(r"#[^\n]*", "", text))
        if m:
            subs[folder] = m.group(1).split()
    return subs


SUBORDERS = {}


def folder_rank(rel, order):
    """The rank of the build-order folder holding rel (the longest one that prefixes it), then
    the rank of its sub-folder where that folder orders its sub-folders."""
    best, rank, holder = -1, len(order), None
    for i, folder in enumerate(order):
        if (rel == folder or rel.startswith(folder + "/")) and len(folder) > best:
            best, rank, holder = len(folder), i, folder
    subs = SUBORDERS.get(holder)
    if not subs:
        return (rank, 0)
    sub = rel[len(holder) + 1:].split("/")[0]
    return (rank, subs.index(sub) if sub in subs else len(subs))


def is_test(rel):
    return bool(set(rel.split("/")[:-1]) & TEST_DIRS)


def seen_from(declared_in, rel, rank, order):
    """Whether a name declared in file declared_in can stand in the code of file rel: one
    declared in rel itself, or in a header outside the tests of rel's folder or one below."""
    if declared_in == rel:
        return True
    if not declared_in.endswith((".h", ".hpp", ".inc")) or is_test(declared_in):
        return False
    return folder_rank(declared_in, order) <= rank


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def source_files(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        top = rel_dir.split(os.sep)[0]
        if top in SKIP_DIRS or top.startswith("build"):
            dirnames[:] = []
            continue
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith(SOURCE_EXTENSIONS):
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    yield os.path.relpath(path, root).replace(os.sep, "/"), f.read()


def blank(match):
    return re.sub(r"[^\n]", " ", match.group(0))


def block_scopes(code):
    """[(position, at namespace scope)] after each brace of code, in order."""
    stack, marks = [], []
    for m in BRACE_RE.finditer(code):
        token = m.group(0)
        if token == "}":
            if stack:
                stack.pop()
        else:
            stack.append(token != "{")
        marks.append((m.end(), all(stack)))
    return marks


def at_namespace_scope(marks, pos):
    scope = True
    for end, namespace_scope in marks:
        if end > pos:
            break
        scope = namespace_scope
    return scope


def read_tree(root):
    """What the tree declares and where it writes values raw.

    Returns (iids, guids, ids, raw, files): iids and guids as (name, GUID, where), ids as
    (name, value, where), raw as (value or GUID, where, rel, use) for each raw use in code, use
    being (position, the code of its line, whether it is a byte of a stream a test builds);
    files maps each file to (its includes, {where: (position, at namespace scope)}) of its
    declarations."""
    iids, aliases, guids, ids, raw = [], [], [], [], []
    files = {}
    for rel, text in source_files(root):
        code = NOT_CODE_RE.sub(blank, text)
        marks = block_scopes(code)
        declared = {}
        files[rel] = ([m.group(1) for m in INCLUDE_RE.finditer(text)], declared)

        def use(pos):
            start = code.rfind("\n", 0, pos) + 1
            end = code.find("\n", pos)
            line = code[start:end if end >= 0 else len(code)]
            return (pos, line, bool(STREAM_BYTE_RE.search(code[start:pos])))

        # The GUID in a MakeGuid call is a string literal: read it from the text at the
        # call's place in the code.
        # A declaration may span lines; the macro's own definition declares nothing.
        for regex, into in ((DEFINE_RE, iids), (ALIAS_RE, aliases)):
            for m in regex.finditer(text):
                line_start = text.rfind("\n", 0, m.start()) + 1
                if text[line_start:m.start()].lstrip().startswith("#define"):
                    continue
                if code[m.start()] == " ":
                    continue
                into.append((m.group(1), m.group(2), f"{rel}:{line_of(text, m.start())}"))
        declared_at = set()
        for m in GUID_DECL_RE.finditer(text):
            if code[m.start()] == " ":
                continue
            call = text.index("MakeGuid", m.start())
            declared_at.add(call)
            where = f"{rel}:{line_of(text, m.start())}"
            declared[where] = (m.start(), at_namespace_scope(marks, m.start()))
            guids.append((m.group(1), normal(m.group(2)), where))
        for m in MAKEGUID_RE.finditer(text):
            call = text.index("MakeGuid", m.start())
            if call in declared_at or code[call] == " ":
                continue
            line_start = text.rfind("\n", 0, m.start()) + 1
            if text[line_start:m.start()].lstrip().startswith("#define"):
                continue
            raw.append((normal(m.group(1)), f"{rel}:{line_of(text, m.start())}", rel, use(call)))
        in_declaration = set()
        for m in ID_STATEMENT_RE.finditer(code):
            for d in ID_DECLARATOR_RE.finditer(m.group(1)):
                value = id_value(d.group(2))
                if value[2:] == FLAG_BIT:
                    continue
                pos = m.start(1) + d.start(2)
                in_declaration.add(pos)
                where = f"{rel}:{line_of(code, pos)}"
                declared[where] = (pos, at_namespace_scope(marks, pos))
                ids.append((d.group(1), value, where))
        # A value that names a constant of another type (an HRESULT, a handle) is a naming,
        # not a use.
        for m in OTHER_CONSTANT_RE.finditer(code):
            in_declaration.update(range(m.start(), m.end()))
        for m in ID_LITERAL_RE.finditer(code):
            # Space 0 (0x8000xxxx) is also the flag bit over a small number (a colour, a key,
            # an exception code): its names are read, its raw values are not.
            if m.group(1).upper().startswith("8000") or m.start() in in_declaration:
                continue
            raw.append((id_value(m.group(1)), f"{rel}:{line_of(code, m.start())}", rel,
                        use(m.start())))
    iids = [(n, normal(g), w) for n, g, w in iids]
    guid_of = {}
    for n, g, _ in iids:
        guid_of.setdefault(n, g)
    # An alias of an alias resolves once its target has.
    pending = aliases
    while pending:
        unresolved = [a for a in pending if a[1] not in guid_of]
        for n, target, w in pending:
            if target in guid_of:
                iids.append((n, guid_of[target], w))
                guid_of.setdefault(n, guid_of[target])
        if len(unresolved) == len(pending):
            break
        pending = unresolved
    return iids, guids, ids, raw, files


def included_by(rel, files, memo):
    """Every file of the tree that rel includes, directly or through the files it includes."""
    if rel not in memo:
        seen, todo = set(), [rel]
        while todo:
            for name in files.get(todo.pop(), ([], {}))[0]:
                if name not in files:
                    continue
                if name not in seen:
                    seen.add(name)
                    todo.append(name)
        memo[rel] = seen
    return memo[rel]


def seen_by_test(declared_at, rel, use, files, memo):
    """Whether a name declared at declared_at ("file:line") stands in the test code of rel at
    the use: declared at namespace scope earlier in rel, or in a file rel includes."""
    path = declared_at.rsplit(":", 1)[0]
    if path == rel:
        pos, namespace_scope = files[rel][1].get(declared_at, (0, False))
        return namespace_scope and pos < use[0]
    return path in included_by(rel, files, memo)


def shared(by_key, allowed, what):
    faults = []
    for key, entries in sorted(by_key.items()):
        names = sorted(n for n, _ in entries)
        if len(entries) > 1 and names != allowed.get(key):
            shown = f"{{{key}}}" if what == "GUID" else key
            listed = ", ".join(f"{n} ({w})" for n, w in entries)
            if len(set(names)) == 1:
                faults.append(f"{shown} is declared {len(entries)} times as {names[0]}: "
                              + ", ".join(w for _, w in entries))
            else:
                faults.append(f"{shown} is declared under {len(set(names))} names: {listed}")
    return faults


def check(root, allowed):
    iids, guids, ids, raw, files = read_tree(root)
    order = read_order(root)
    SUBORDERS.clear()
    SUBORDERS.update(read_suborders(root, order))
    by_guid, by_iid_name, by_id = {}, {}, {}
    iid_keys = {g for _, g, _ in iids}
    for name, guid, where in iids + guids:
        by_guid.setdefault(guid, []).append((name, where))
    for name, guid, where in iids:
        by_iid_name.setdefault(name, []).append((guid, where))
    for name, value, where in ids:
        by_id.setdefault(value, []).append((name, where))
    # A value only tests declare is a test's own; a test that names a value the code names
    # again is a second name.
    for by_key in (by_guid, by_id):
        for key in [k for k, e in by_key.items() if all(is_test(w) for _, w in e)]:
            if key not in iid_keys:
                del by_key[key]
    faults = shared(by_guid, allowed, "GUID") + shared(by_id, allowed, "id")
    for name, entries in sorted(by_iid_name.items()):
        if len(entries) > 1 and len({g for g, _ in entries}) > 1:
            listed = ", ".join(w for _, w in entries)
            faults.append(f"{name} is declared {len(entries)} times: {listed}")
    raw_allowed = {k for k in allowed if isinstance(k, tuple)}
    raw_seen = set()
    for key, names in sorted((k, v) for k, v in allowed.items() if not isinstance(k, tuple)):
        entries = by_guid.get(key) or by_id.get(key) or []
        present = sorted(n for n, _ in entries)
        if present != names:
            shown = f"{{{key}}}" if key in by_guid or "-" in key else key
            faults.append(f"{shown} is allowed for {' '.join(names)}, but the tree "
                          f"declares it for {' '.join(present) or 'nothing'}")
    # A raw value where a name in the file's own folder or below it stands for it.
    # Every declaration, a test's own names too: they stand for their values in that test.
    names_of = {}
    for name, key, where in iids + guids + ids:
        names_of.setdefault(key, []).append((name, where))
    memo = {}
    for key, where, rel, use in raw:
        if is_test(rel):
            if use[2]:
                continue
            visible = [n for n, w in names_of.get(key, [])
                       if seen_by_test(w, rel, use, files, memo)]
            # A line that names the value too pins the name's value.
            if any(re.search(r"\b(?:IID_)?" + re.escape(n) + r"\b", use[1]) for n in visible):
                continue
        else:
            rank = folder_rank(rel, order)
            visible = [n for n, w in names_of.get(key, [])
                       if seen_from(w.rsplit(":", 1)[0], rel, rank, order)]
        if visible and ("raw", rel, key) in raw_allowed:
            raw_seen.add(("raw", rel, key))
            continue
        if visible:
            shown = f"{{{key}}}" if "-" in key else key
            faults.append(f"{where}: raw {shown} where a name stands for it: "
                          + " or ".join(sorted(set(visible))))
    for _, rel, key in sorted(raw_allowed - raw_seen):
        faults.append(f"{rel} is allowed a raw {key}, but writes none where a name stands for it")
    return faults, len(iids) + len(guids) + len(ids)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--allow", help="the allow-list of values shared on purpose")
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
