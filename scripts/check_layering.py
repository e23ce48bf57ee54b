#!/usr/bin/env python3
"""Checks that every file includes only what its folder may use.

The build order and the link graph come from the build: cmake/Layering.cmake writes them at
configuration time (build/layering_graph.txt). A folder's file may include from another
folder when that folder comes earlier in the build order and the target that builds the file
links the other folder's target, directly or through PUBLIC dependencies. A header included
from outside its own target (another folder, or the folder's tests) may include only what its
target links PUBLIC. Test programs may include whatever they link, whatever its place in the
order. Within a folder whose sub-folders have an order of their own (qv_add_subfolder_library
ORDER), a sub-folder's code may include only its own and earlier sub-folders, except where the
folder names an include that stays (qv_allow_upward_include); a named include that no longer
exists is reported too, so the list does not outlive its reasons. A file in a folder's tests/
is included only from within that folder: what several folders' tests share lives in a
testing/ folder of the lowest level that needs it.

Usage: check_layering.py --root <tree> --graph <build>/layering_graph.txt
Exit status 0 when the tree is clean, 1 with one line per fault otherwise, 2 on bad input.
"""

import argparse
import os
import re
import sys

SOURCE_EXTENSIONS = (".h", ".hpp", ".hh", ".inc", ".ipp", ".c", ".cc", ".cpp", ".rc")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
GENEX_RE = re.compile(r"^\$<(\w+):(.*)>$")


class GraphError(Exception):
    pass


class Target:
    def __init__(self, name, kind, source_dir, test):
        self.name = name
        self.kind = kind
        self.source_dir = source_dir
        self.test = test
        self.sources = []
        self.links = []
        self.ifaces = []
        self.folder = None


def read_graph(path):
    order, targets = [], {}
    suborders, upward = {}, set()
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise GraphError(f"{path}: cannot read the link graph ({e.strerror}); "
                         "configure the build first")
    for number, line in enumerate(lines, 1):
        if not line:
            continue
        fields = line.split("\t")
        record, args = fields[0], fields[1:]
        expected = {"order": 1, "target": 4, "source": 2, "link": 2, "iface": 2,
                    "suborder": 2, "upward": 3}
        if record not in expected or len(args) != expected[record]:
            raise GraphError(f"{path}:{number}: unreadable record {line!r}")
        if record == "order":
            order.append(args[0])
        elif record == "suborder":
            suborders.setdefault(args[0], []).append(args[1])
        elif record == "upward":
            upward.add((args[1], args[2]))
        elif record == "target":
            targets[args[0]] = Target(args[0], args[1], args[2], args[3] == "1")
        else:
            target = targets.get(args[0])
            if target is None:
                raise GraphError(f"{path}:{number}: {record} of an unknown target {args[0]!r}")
            lists = {"source": target.sources, "link": target.links, "iface": target.ifaces}
            lists[record].append(args[1])
    if not order:
        raise GraphError(f"{path}: no build order")
    return order, targets, suborders, upward


def link_item(item, usage):
    """The target name a link item names, or None when it gives no usage requirements."""
    m = GENEX_RE.match(item)
    if not m:
        return item
    name, value = m.groups()
    if name == "LINK_ONLY":
        # A static library's private dependency: linked, but its headers are not offered.
        return None if usage else value
    if name == "BUILD_INTERFACE":
        return value
    if name == "INSTALL_INTERFACE":
        return None
    raise GraphError(f"cannot read the link item {item!r}")


class Layering:
    def __init__(self, root, order, targets):
        self.root = root
        self.order = order
        self.rank = {folder: i for i, folder in enumerate(order)}
        self.targets = targets
        for t in targets.values():
            t.folder = self.folder_of(t.source_dir)
            if not t.test and t.sources:
                t.test = all(self.in_tests(s) for s in t.sources)
        self._iface = {}
        self.owners_by_source = {}
        self.sources_by_dir = {}
        for t in targets.values():
            for s in t.sources:
                self.owners_by_source.setdefault(s, []).append(t)
                self.sources_by_dir.setdefault(os.path.dirname(s), set()).add(t.name)

    def folder_of(self, path):
        best = None
        for folder in self.order:
            if path == folder or path.startswith(folder + "/"):
                if best is None or len(folder) > len(best):
                    best = folder
        return best

    def in_tests(self, path):
        folder = self.folder_of(path)
        rest = path[len(folder) + 1:] if folder else path
        return "tests" in rest.split("/")[:-1]

    def iface_closure(self, name, active=()):
        """The target and all that its users get through it (PUBLIC and INTERFACE links)."""
        if name in self._iface:
            return self._iface[name]
        result = {name}
        for item in self.targets[name].ifaces:
            dep = link_item(item, usage=True)
            if dep in self.targets and dep not in active and dep != name:
                result |= self.iface_closure(dep, active + (name,))
        self._iface[name] = result
        return result

    def link_closure(self, name):
        result = {name}
        target = self.targets[name]
        items = target.ifaces if target.kind == "INTERFACE_LIBRARY" else target.links
        for item in items:
            dep = link_item(item, usage=False)
            if dep in self.targets:
                result |= self.iface_closure(dep)
        return result

    def folders(self, names):
        return {self.targets[n].folder for n in names} - {None}

    def names(self, folder):
        """The folder's target, or its library targets, for messages."""
        main = folder.replace("/", "_")
        if main in self.targets:
            return main
        libs = sorted(t.name for t in self.targets.values() if t.folder == folder and not t.test
                      and t.kind.endswith("LIBRARY"))
        return " or ".join(libs) if libs else f"a target of {folder}"

    def owners(self, path):
        """The targets whose code the file is: those building it, else those building its
        neighbours, else the folder's test programs or its library."""
        if path in self.owners_by_source:
            return [t.name for t in self.owners_by_source[path]]
        near = self.sources_by_dir.get(os.path.dirname(path))
        if near:
            return sorted(near)
        folder = self.folder_of(path)
        in_folder = [t for t in self.targets.values() if t.folder == folder]
        if self.in_tests(path):
            return sorted(t.name for t in in_folder if t.test)
        main = folder.replace("/", "_")
        if main in self.targets and self.targets[main].folder == folder:
            return [main]
        return sorted(t.name for t in in_folder if not t.test)


def tree_files(root, order):
    files = []
    tops = sorted({f.split("/")[0] for f in order})
    for top in tops:
        base = os.path.join(root, top)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_EXTENSIONS):
                    files.append(os.path.relpath(os.path.join(dirpath, name), root))
    return files


def read_includes(root, path):
    includes = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE_RE.match(line)
            if m:
                includes.append((number, m.group(1)))
    return includes


def resolve(root, path, include, tops):
    """The included file's path from the root, as the compiler finds it: beside the including
    file, then from the root. None for a file outside the tree's folders (generated ones)."""
    beside = os.path.normpath(os.path.join(os.path.dirname(path), include))
    if not beside.startswith("..") and os.path.isfile(os.path.join(root, beside)):
        return beside
    from_root = os.path.normpath(include)
    if from_root.split("/")[0] in tops:
        return from_root
    return None


def unlisted_folders(root, rank):
    """Folders with a CMakeLists.txt of their own that the build order does not list."""
    found = []
    for top in sorted(os.listdir(root)):
        subs = [top]
        if top == "platform":
            subs = [f"platform/{s}" for s in sorted(os.listdir(os.path.join(root, top)))]
        for d in subs:
            if os.path.isfile(os.path.join(root, d, "CMakeLists.txt")) and d not in rank:
                found.append(d)
    return found


def tests_owner(path):
    """The folder whose tests/ holds the file, or None for a file in no tests/ folder."""
    parts = path.split("/")
    if "tests" not in parts[:-1]:
        return None
    return "/".join(parts[:parts.index("tests")])


def sub_folder(folder, path):
    """The first path component below the folder, or None for a file directly in it."""
    rest = path[len(folder) + 1:].split("/")
    return rest[0] if len(rest) > 1 else None


def check(root, order, targets, suborders=None, upward=()):
    layer = Layering(root, order, targets)
    suborders = suborders or {}
    subrank = {f: {s: i for i, s in enumerate(subs)} for f, subs in suborders.items()}
    used_upward = set()
    faults = []
    for d in unlisted_folders(root, layer.rank):
        faults.append(f"{d}/CMakeLists.txt: {d} is not in the build order")
    tops = {f.split("/")[0] for f in order}
    files = tree_files(root, order)
    includes = {}
    included_by = {}
    for path in files:
        includes[path] = []
        for number, inc in read_includes(root, path):
            target = resolve(root, path, inc, tops)
            if target is None:
                continue
            includes[path].append((number, inc, target))
            included_by.setdefault(target, []).append(path)

    owners = {path: layer.owners(path) for path in files}
    for path in files:
        folder = layer.folder_of(path)
        if folder is None:
            if includes[path]:
                faults.append(f"{path}: lies in no folder of the build order")
            continue
        own = owners[path]
        is_test = all(targets[o].test for o in own) if own else layer.in_tests(path)
        is_header = not path.endswith((".cpp", ".cc", ".c"))
        # A header is public when a target that does not build it reads it.
        outside = [p for p in included_by.get(path, []) if not set(owners[p]) & set(own)]
        for number, inc, target in includes[path]:
            where = f"{path}:{number}"
            other = layer.folder_of(target)
            if other is None:
                faults.append(f"{where}: includes \"{inc}\", which lies in no folder of the "
                              "build order")
                continue
            owner = tests_owner(target)
            if owner is not None and not path.startswith(owner + "/"):
                faults.append(f"{where}: includes \"{inc}\" from the tests of {owner}; what "
                              "other folders' tests share belongs in a testing/ folder")
                continue
            if other == folder:
                ranks = subrank.get(folder)
                if ranks is None or is_test:
                    continue
                mine, theirs = sub_folder(folder, path), sub_folder(folder, target)
                if mine in ranks and theirs in ranks and ranks[theirs] > ranks[mine]:
                    if (path, theirs) in upward:
                        used_upward.add((path, theirs))
                    else:
                        faults.append(f"{where}: includes \"{inc}\", but {folder}/{theirs} comes "
                                      f"after {folder}/{mine} in the order of {folder}'s "
                                      "sub-folders")
                continue
            if not is_test and layer.rank[other] > layer.rank[folder]:
                faults.append(f"{where}: includes \"{inc}\", but {other} comes after {folder} "
                              "in the build order")
                continue
            if not own:
                faults.append(f"{where}: includes \"{inc}\", but no target of the build "
                              f"builds {path}")
                continue
            if path in layer.owners_by_source:
                missing = [o for o in own
                           if other not in layer.folders(layer.link_closure(o))]
            else:
                reach = set().union(*(layer.folders(layer.link_closure(o)) for o in own))
                missing = [] if other in reach else own
            if missing:
                faults.append(f"{where}: includes \"{inc}\", but {', '.join(missing)} does not link "
                              f"{layer.names(other)} (directly or through PUBLIC dependencies)")
                continue
            if is_header and outside:
                reach = set().union(*(layer.folders(layer.iface_closure(o)) for o in own))
                if other not in reach:
                    faults.append(f"{where}: includes \"{inc}\" and is read by {outside[0]}, so "
                                  f"{' or '.join(own)} must link {layer.names(other)} PUBLIC")
    for path, sub in sorted(set(upward) - used_upward):
        faults.append(f"{path}: is allowed to include from {sub}, but no longer does")
    return faults, len(files)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the root of the source tree")
    parser.add_argument("--graph", required=True,
                        help="layering_graph.txt written by the configuration")
    args = parser.parse_args(argv)
    try:
        order, targets, suborders, upward = read_graph(args.graph)
        faults, count = check(os.path.abspath(args.root), order, targets, suborders, upward)
    except GraphError as e:
        print(f"check_layering: {e}", file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_layering: {len(faults)} fault(s) in {count} files")
        return 1
    print(f"check_layering: {count} files follow the build order and the link graph")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
