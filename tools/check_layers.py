#!/usr/bin/env python3
"""Fails when a source includes a header its target does not link, or when the links are not one-way.

The build writes its link graph (tolvex_link_graph.json in the build folder, cmake/TolvexTargets.cmake):
each target's folder, sources, links and include directories. From it alone this check derives:

- what a target may include: its own folder and the folders of the targets it links, with what they
  hand on (as CMake passes include paths on: a private link is not handed on). Every file a target
  compiles is checked against that, its sources and every project header they reach, test files
  against their own test target. An include is followed the way the compiler may find it (beside
  the file, on the target's include path, from the source root), symbolic links and "..", "./" and
  doubled slashes resolved, so no spelling leads around the rule; an include the check cannot read
  (a macro) fails it;
- a header is also held to the libraries of its own folder unless only tests compile it;
- no target gives its compiler a directory of the source tree (only the build's include roots, which
  make one folder each reachable), and no include root of a folder the target does not link;
- no program or library that ships reaches test support (a TEST_SUPPORT library), directly or
  through other links;
- the links of targets, and of folders through their libraries, have no cycle;
- no library reaches a library its folder says it never links (tolvex_library's NEVER).

A file no target of the build compiles (another system's sources) is left to the build that
compiles it; the count is printed.

Usage: tools/check_layers.py GRAPH [--uncompiled]
  --uncompiled  list those files
"""
from __future__ import annotations

import json
import os
import re
import sys
from dataclasses import dataclass, field

DIRECTIVE = re.compile(r'^[ \t]*(?:(?:#|%:)[ \t]*(?:include|include_next|import)\b|(?:export[ \t]+)?import(?=[ \t]*[<"]))'
                       r'[ \t]*(.*)$')
QUOTED = re.compile(r'^"([^"]+)"')
ANGLED = re.compile(r'^<([^>]+)>')
COMPILED = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inc", ".ipp", ".rc")
TEST_SOURCE = re.compile(r"\.(test|fuzz|bench)\.cpp$")
LIBRARY_TYPES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY", "OBJECT_LIBRARY", "INTERFACE_LIBRARY"}


@dataclass
class Target:
    name: str
    type: str
    source_dir: str
    folder: str | None
    test_side: bool
    sources: list[str]
    links: list[str]
    interface_links: list[str]
    interface_link_only: list[str]
    include_dirs: list[str]
    forced: list[str]  # files its options include into every source (-include)
    never: list[str]  # libraries it must not reach
    allowed: set[str] = field(default_factory=set)  # folders it may include from

    @property
    def is_library(self) -> bool:
        return self.type in LIBRARY_TYPES


def options_paths(options: list[str]) -> tuple[list[str], list[str]]:
    """The include directories (-I, -isystem, -iquote, -idirafter) and forced includes (-include,
    -imacros) among compiler options, either joined to their option or following it."""
    dirs, forced = [], []
    kinds = {"-I": dirs, "-isystem": dirs, "-iquote": dirs, "-idirafter": dirs, "--include-directory": dirs,
             "-include": forced, "-imacros": forced}
    pending = None
    for option in options:
        if pending is not None:
            pending.append(option)
            pending = None
            continue
        for flag in sorted(kinds, key=len, reverse=True):
            if option == flag:
                pending = kinds[flag]
                break
            if option.startswith(flag):
                kinds[flag].append(option[len(flag):].lstrip("="))
                break
    return dirs, forced


def is_below(path: str, folder: str) -> bool:
    return path == folder or path.startswith(folder.rstrip("/") + "/")


class Graph:
    def __init__(self, data: dict):
        self.source_root = os.path.realpath(data["source_root"])
        self.binary_root = os.path.realpath(data["binary_root"])
        self.targets: dict[str, Target] = {}
        for name, t in data["targets"].items():
            source_dir = os.path.realpath(t["source_dir"])
            rel = os.path.relpath(source_dir, self.source_root)
            folder = None if rel == "." or rel.startswith("..") else rel.replace(os.sep, "/")
            sources = [s for s in t["sources"] if s]
            test_side = bool(t["test_side"]) or any(TEST_SOURCE.search(s) for s in sources)
            dirs, forced = options_paths(data.get("compile_flags", []) + t.get("compile_options", []))
            self.targets[name] = Target(name, t["type"], source_dir, folder, test_side, sources,
                                        t["links"], t["interface_links"], t["interface_link_only"],
                                        [d for d in t["include_dirs"] if d] + dirs, forced, t.get("never_links", []))
        self.folders = sorted({t.folder for t in self.targets.values() if t.folder}, key=len, reverse=True)
        for target in self.targets.values():
            target.allowed = {self.targets[n].folder for n in self.usage_closure(target)} - {None}

    def usage_closure(self, target: Target) -> set[str]:
        """The target and every target whose include path it is given."""
        seen = {target.name}
        todo = list(target.links) + list(target.interface_links)
        while todo:
            name = todo.pop()
            if name in seen or name not in self.targets:
                continue
            seen.add(name)
            todo += self.targets[name].interface_links
        return seen

    def edges(self, target: Target) -> list[str]:
        return [n for n in dict.fromkeys(target.links + target.interface_links + target.interface_link_only)
                if n in self.targets]

    def reach(self, target: Target) -> set[str]:
        """Every target linked into it, directly or through others."""
        seen: set[str] = set()
        todo = self.edges(target)
        while todo:
            name = todo.pop()
            if name not in seen:
                seen.add(name)
                todo += self.edges(self.targets[name])
        return seen

    def folder_of(self, real: str) -> str | None:
        """The folder a file belongs to; a generated file in the build tree to its source folder."""
        if is_below(real, self.binary_root):
            real = os.path.join(self.source_root, os.path.relpath(real, self.binary_root))
        if not is_below(real, self.source_root):
            return None
        rel = os.path.relpath(real, self.source_root).replace(os.sep, "/")
        for folder in self.folders:
            if is_below(rel, folder):
                return folder
        return None

    def in_project(self, real: str) -> bool:
        return is_below(real, self.source_root) or is_below(real, self.binary_root)

    def show(self, real: str) -> str:
        for root in (self.binary_root, self.source_root):
            if is_below(real, root):
                return os.path.relpath(real, self.source_root)
        return real


def read_includes(path: str) -> list[tuple[int, str, str | None]]:
    """(line, directive text, path named) for each include; the path is None for one the check cannot
    read. Lines continued with a backslash are joined first."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
    except OSError:
        return []
    found = []
    number = 0
    while number < len(lines):
        start = number
        line = lines[number]
        while line.endswith("\\") and number + 1 < len(lines):
            number += 1
            line = line[:-1] + lines[number]
        number += 1
        match = DIRECTIVE.match(line)
        if not match:
            continue
        rest = match.group(1).strip()
        named = QUOTED.match(rest) or ANGLED.match(rest)
        found.append((start + 1, line.strip(), named.group(1) if named else None))
    return found


class Checker:
    def __init__(self, graph: Graph):
        self.graph = graph
        self.errors: list[str] = []
        self._includes: dict[str, list[tuple[int, str, str | None]]] = {}

    def error(self, text: str) -> None:
        if text not in self.errors:
            self.errors.append(text)

    def includes(self, path: str):
        if path not in self._includes:
            self._includes[path] = read_includes(path)
        return self._includes[path]

    def resolve(self, including: str, named: str, target: Target) -> set[str]:
        """Every project file the name can reach: beside the including file, on the target's include
        path, or from the source root."""
        bases = [os.path.dirname(including)] + target.include_dirs + [self.graph.source_root]
        found = set()
        for base in bases:
            candidate = os.path.normpath(os.path.join(base, named))
            if os.path.isfile(candidate):
                real = os.path.realpath(candidate)
                if self.graph.in_project(real):
                    found.add(real)
        return found

    def compiled_files(self, target: Target) -> dict[str, None]:
        """The target's sources and every project file they include, in order."""
        files: dict[str, None] = {}
        todo = [os.path.realpath(s) for s in target.sources if s.endswith(COMPILED) and os.path.isfile(s)]
        while todo:
            path = todo.pop(0)
            if path in files:
                continue
            files[path] = None
            for _, _, named in self.includes(path):
                if named is not None:
                    # A wrong-way include is reported where it is written, not again inside.
                    todo += [real for real in sorted(self.resolve(path, named, target))
                             if self.graph.folder_of(real) in target.allowed]
        return files

    def check_file(self, path: str, target: Target, allowed: set[str], whose: str) -> None:
        g = self.graph
        for number, text, named in self.includes(path):
            where = f"{g.show(path)}:{number}"
            if named is None:
                self.error(f"{where}: {text}: an include the layer check cannot follow")
                continue
            for real in sorted(self.resolve(path, named, target)):
                folder = g.folder_of(real)
                if folder is None:
                    self.error(f"{where}: {text} reaches {g.show(real)}, which lies in no target's folder")
                elif folder not in allowed:
                    self.error(f"{where}: {text} reaches {folder}, which {whose} does not link")

    def check_includes(self) -> tuple[int, int, int]:
        g = self.graph
        compiled_by: dict[str, list[Target]] = {}
        listed: set[str] = set()
        for target in g.targets.values():
            for source in target.sources:
                real = os.path.realpath(source)
                listed.add(real)
                if (source.endswith(COMPILED) and not is_below(real, target.source_dir)
                        and not is_below(real, g.binary_root)):
                    self.error(f"{target.name}: its source {g.show(real)} lies outside its folder "
                               f"{target.folder or '.'}")
            for path in self.compiled_files(target):
                compiled_by.setdefault(path, []).append(target)
        # Every file against each target that compiles it.
        for path, targets in compiled_by.items():
            for target in targets:
                self.check_file(path, target, target.allowed, target.name)
        # A header against the libraries of its folder too, unless only tests compile it.
        owners: dict[str, set[str]] = {}
        for target in g.targets.values():
            if target.is_library and target.folder:
                owners.setdefault(target.folder, set()).update(target.allowed)
        for path, targets in compiled_by.items():
            folder = g.folder_of(path)
            if path in listed or folder not in owners or all(t.test_side for t in targets):
                continue
            names = " or ".join(sorted(t.name for t in g.targets.values() if t.is_library and t.folder == folder))
            self.check_file(path, targets[0], owners[folder], f"{folder} ({names})")
        return len(compiled_by), len(g.targets), len(self.uncompiled(set(compiled_by)))

    def uncompiled(self, compiled: set[str]) -> list[str]:
        """Source files of the tree no target of this build compiles (another system's, or dead)."""
        g = self.graph
        found = []
        for parent, dirs, files in os.walk(g.source_root):
            dirs[:] = [d for d in dirs if not d.startswith(".")
                       and not os.path.exists(os.path.join(parent, d, "CMakeCache.txt"))
                       and os.path.realpath(os.path.join(parent, d)) != g.binary_root]
            for name in files:
                path = os.path.realpath(os.path.join(parent, name))
                if name.endswith(COMPILED) and path not in compiled:
                    found.append(path)
        return found

    def check_include_dirs(self) -> None:
        g = self.graph
        roots = os.path.join(g.binary_root, "include_roots")
        for target in g.targets.values():
            if all(is_below(os.path.realpath(s), g.binary_root) for s in target.sources):
                continue  # compiles only what the build generates (a toolkit's resources)
            for forced in target.forced:
                base = target.sources[0] if target.sources else os.path.join(target.source_dir, "-")
                for real in sorted(self.resolve(base, forced, target)):
                    if g.folder_of(real) not in target.allowed:
                        self.error(f"{target.name}: its options include {forced} into every source, which "
                                   f"reaches {g.folder_of(real) or g.show(real)}, which it does not link")
            for directory in dict.fromkeys(target.include_dirs):
                real = os.path.realpath(directory)
                if is_below(real, g.source_root) and not is_below(real, g.binary_root):
                    self.error(f"{target.name}: its include path has {g.show(real) or '.'}, a folder of the "
                               f"source tree: every header below it is includable (link the library instead)")
                elif is_below(os.path.normpath(directory), roots):
                    for folder in self.folders_behind(directory):
                        if folder not in target.allowed:
                            self.error(f"{target.name}: its include path reaches {folder}, which it does not link")

    def folders_behind(self, directory: str) -> set[str]:
        folders = set()
        for parent, dirs, files in os.walk(directory):
            for name in dirs + files:
                path = os.path.join(parent, name)
                if os.path.islink(path):
                    folders.add(self.graph.folder_of(os.path.realpath(path)) or os.path.realpath(path))
        return folders

    def check_test_support(self) -> None:
        g = self.graph
        support = {n for n, t in g.targets.items() if t.test_side and t.is_library}
        for target in g.targets.values():
            if target.test_side:
                continue
            for name in sorted(g.reach(target) & support):
                self.error(f"{target.name}: ships, yet links the test support {name}")

    def check_never_links(self) -> None:
        g = self.graph
        for target in g.targets.values():
            for name in sorted(g.reach(target) & set(target.never)):
                self.error(f"{target.name}: links {name}, which it is declared never to link")

    def check_cycles(self) -> None:
        g = self.graph
        targets = {n: g.edges(t) for n, t in g.targets.items()}
        folders: dict[str, set[str]] = {}
        for target in g.targets.values():
            if target.is_library and target.folder:
                for name in g.edges(target):
                    other = g.targets[name].folder
                    if other and other != target.folder:
                        folders.setdefault(target.folder, set()).add(other)
        for kind, edges in (("target", targets), ("folder", {k: sorted(v) for k, v in folders.items()})):
            cycle = find_cycle(edges)
            if cycle:
                self.error(f"the {kind}s link in a cycle: {' -> '.join(cycle)}")

    def run(self) -> int:
        self.check_cycles()
        self.check_never_links()
        self.check_test_support()
        self.check_include_dirs()
        files, targets, uncompiled = self.check_includes()
        for error in self.errors:
            print(error)
        if self.errors:
            print(f"check_layers: {len(self.errors)} fault(s)")
            return 1
        print(f"check_layers: ok ({files} files of {targets} targets; {uncompiled} source files no target of "
              f"this build compiles are left to the build that does)")
        return 0


def find_cycle(edges: dict[str, list[str]]) -> list[str] | None:
    state: dict[str, int] = {}  # 1 on the path, 2 done
    path: list[str] = []

    def visit(node: str) -> list[str] | None:
        state[node] = 1
        path.append(node)
        for nxt in edges.get(node, []):
            if state.get(nxt) == 1:
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        path.pop()
        state[node] = 2
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main(argv: list[str]) -> int:
    args = [a for a in argv[1:] if a != "--uncompiled"]
    if len(args) != 1:
        print("usage: tools/check_layers.py GRAPH [--uncompiled]", file=sys.stderr)
        return 2
    with open(args[0], encoding="utf-8") as f:
        graph = Graph(json.load(f))
    checker = Checker(graph)
    status = checker.run()
    if "--uncompiled" in argv:
        compiled = set()
        for target in graph.targets.values():
            compiled |= set(checker.compiled_files(target))
        for path in sorted(checker.uncompiled(compiled)):
            print(f"not compiled here: {graph.show(path)}")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
