#!/usr/bin/env python3
"""Tests of tools/check_layers.py: wrong-way includes of every spelling, test support reached by a
program, cycles and include paths, planted in a small tree with its own link graph; and, given the
build's graph, the same spellings planted in a copy of the project's own tree.

Usage: tools/check_layers.test.py [GRAPH]
"""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parent / "check_layers.py"
PROJECT_GRAPH = None  # the build's graph, from the command line


def run_check(graph_path):
    result = subprocess.run([sys.executable, str(CHECK), str(graph_path)], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


class Tree:
    """A source tree with its build folder inside (as the presets have it) and the graph a build
    would write for it: each target's include path is its own folder's root and the roots of what
    it links, as cmake/TolvexTargets.cmake gives them."""

    def __init__(self, base):
        self.src = pathlib.Path(base) / "src"
        self.build = self.src / "build"
        self.targets = {}

    def write(self, rel, text):
        path = self.src / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)

    def target(self, name, folder, sources, links=(), hands_on=(), link_only=(), test_side=False,
               kind="STATIC_LIBRARY", extra_dirs=(), options=(), never=()):
        self.targets[name] = dict(folder=folder, sources=list(sources), links=list(links), hands_on=list(hands_on),
                                  link_only=list(link_only), test_side=test_side, kind=kind,
                                  extra_dirs=list(extra_dirs), options=list(options), never=list(never))

    def root(self, folder):
        root = self.build / "include_roots" / folder.replace("/", "_")
        link = root / folder
        if not link.is_symlink():
            link.parent.mkdir(parents=True, exist_ok=True)
            link.symlink_to(self.src / folder)
        return str(root)

    def usage(self, name):
        seen, todo = set(), [name]
        todo += self.targets[name]["links"]
        while todo:
            n = todo.pop()
            if n not in seen and n in self.targets:
                seen.add(n)
                todo += self.targets[n]["hands_on"]
        return seen

    def graph(self):
        targets = {}
        for name, t in self.targets.items():
            dirs = [self.root(self.targets[n]["folder"]) for n in sorted(self.usage(name))]
            targets[name] = {
                "type": t["kind"], "source_dir": str(self.src / t["folder"]), "binary_dir": str(self.build / t["folder"]),
                "test_side": t["test_side"], "sources": [str(self.src / t["folder"] / s) for s in t["sources"]],
                "links": t["links"], "interface_links": t["hands_on"], "interface_link_only": t["link_only"],
                "include_dirs": dirs + [str(d) for d in t["extra_dirs"]], "compile_options": t["options"],
                "never_links": t["never"]}
        path = self.build / "tolvex_link_graph.json"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(json.dumps({"source_root": str(self.src), "binary_root": str(self.build), "targets": targets}))
        return path

    def check(self):
        return run_check(self.graph())


def small_tree(base):
    """low <- high <- app, and a test of high on the test support."""
    tree = Tree(base)
    tree.write("low/low.h", "#pragma once\nint Low();\n")
    tree.write("low/low.cpp", '#include "low/low.h"\n\n#include <string>\nint Low() { return 1; }\n')
    tree.write("high/high.h", '#pragma once\n#include "low/low.h"\nint High();\n')
    tree.write("high/high.cpp", '#include "high/high.h"\nint High() { return Low(); }\n')
    tree.write("high/high.test.cpp", '#include "high/high.h"\n#include "support/support.h"\n')
    tree.write("support/support.h", '#pragma once\n#include "high/high.h"\n')
    tree.write("support/support.cpp", '#include "support/support.h"\n')
    tree.write("app/main.cpp", '#include "high/high.h"\nint main() { return High(); }\n')
    tree.target("tolvex_low", "low", ["low.cpp"])
    tree.target("tolvex_high", "high", ["high.cpp"], links=["tolvex_low"], hands_on=["tolvex_low"])
    tree.target("tolvex_support", "support", ["support.cpp"], links=["tolvex_high"], hands_on=["tolvex_high"],
                test_side=True)
    tree.target("high_test", "high", ["high.test.cpp"], links=["tolvex_high", "tolvex_support"], kind="EXECUTABLE")
    tree.target("app", "app", ["main.cpp"], links=["tolvex_high"], kind="EXECUTABLE")
    return tree


# Ways to write an include of high/high.h in low/low.cpp; each must fail the check.
SPELLINGS = [
    '#include "high/high.h"',
    '#include <high/high.h>',
    '#include "../high/high.h"',
    '#include <../high/high.h>',
    '#include "./../high/high.h"',
    '#include "high//high.h"',
    '#include "high/./high.h"',
    '#include "../low/../high/high.h"',
    '#include "../build/include_roots/high/high/high.h"',  # through the build tree
    '  #  include   <high/high.h>',
    '%:include "high/high.h"',
    '#include_next <high/high.h>',
    '#include \\\n  "high/high.h"',
    'import <high/high.h>;',  # a header unit
    '#include HIGH_HEADER',
]


class SmallTree(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="check-layers-")
        self.tree = small_tree(self.base)

    def tearDown(self):
        shutil.rmtree(self.base)

    def assertFails(self, *texts):
        status, output = self.tree.check()
        self.assertEqual(status, 1, output)
        for text in texts:
            self.assertIn(text, output)
        return output

    def test_the_clean_tree_passes(self):
        status, output = self.tree.check()
        self.assertEqual(status, 0, output)
        self.assertIn("check_layers: ok", output)

    def test_a_wrong_way_include_fails_in_every_spelling(self):
        for spelling in SPELLINGS:
            with self.subTest(spelling=spelling):
                self.tree.write("low/low.cpp", f'#include "low/low.h"\n{spelling}\nint Low() {{ return 1; }}\n')
                why = "cannot follow" if "HIGH_HEADER" in spelling else "reaches high, which tolvex_low does not link"
                self.assertFails("low/low.cpp:2:", why)

    def test_a_header_is_held_to_its_folder_even_when_a_higher_target_compiles_it(self):
        self.tree.write("low/extra.h", '#pragma once\n#include "high/high.h"\n')
        self.tree.write("high/high.cpp", '#include "high/high.h"\n#include "low/extra.h"\nint High() { return 1; }\n')
        self.assertFails("low/extra.h:2:", "which low (tolvex_low) does not link")

    def test_a_header_only_tests_compile_may_use_what_the_test_links(self):
        self.tree.write("high/fake_low.h", '#pragma once\n#include "support/support.h"\n')
        self.tree.write("high/high.test.cpp", '#include "high/fake_low.h"\n')
        status, output = self.tree.check()
        self.assertEqual(status, 0, output)

    def test_a_test_file_is_held_to_its_own_target(self):
        self.tree.write("high/high.test.cpp", '#include "app/main.cpp"\n')
        self.assertFails("high/high.test.cpp:1:", "reaches app, which high_test does not link")

    def test_a_program_must_not_reach_the_test_support(self):
        cases = {"directly": (["tolvex_high", "tolvex_support"], None),
                 "through a library": (["tolvex_high", "tolvex_middle"], ["tolvex_support"])}
        for case, (links, middle_links) in cases.items():
            with self.subTest(case=case):
                self.tree = small_tree(tempfile.mkdtemp(dir=self.base))
                if middle_links:
                    self.tree.write("middle/middle.cpp", "int Middle() { return 0; }\n")
                    self.tree.target("tolvex_middle", "middle", ["middle.cpp"], link_only=middle_links)
                self.tree.targets["app"]["links"] = links
                self.assertFails("app: ships, yet links the test support tolvex_support")

    def test_a_library_must_not_reach_what_it_is_declared_never_to_link(self):
        # (its links, the middle library's links, whether it reaches the library it never links)
        cases = {"not at all": (["tolvex_low"], None, False),
                 "directly": (["tolvex_low", "tolvex_side"], None, True),
                 "through a library": (["tolvex_low", "tolvex_middle"], ["tolvex_side"], True)}
        for case, (links, middle_links, reaches) in cases.items():
            with self.subTest(case=case):
                self.tree = small_tree(tempfile.mkdtemp(dir=self.base))
                self.tree.write("side/side.cpp", "int Side() { return 0; }\n")
                self.tree.target("tolvex_side", "side", ["side.cpp"])
                if middle_links:
                    self.tree.write("middle/middle.cpp", "int Middle() { return 0; }\n")
                    self.tree.target("tolvex_middle", "middle", ["middle.cpp"], link_only=middle_links)
                self.tree.targets["tolvex_high"]["links"] = links
                self.tree.targets["tolvex_high"]["never"] = ["tolvex_side"]
                if reaches:
                    self.assertFails("tolvex_high: links tolvex_side, which it is declared never to link")
                else:
                    status, output = self.tree.check()
                    self.assertEqual(status, 0, output)

    def test_cycles_of_targets_and_of_folders_fail(self):
        self.tree.targets["tolvex_low"]["links"] = ["tolvex_high"]
        self.assertFails("the targets link in a cycle: tolvex_high -> tolvex_low -> tolvex_high")

        self.tree = small_tree(tempfile.mkdtemp(dir=self.base))
        self.tree.write("low/low2.cpp", "int Low2() { return 0; }\n")
        self.tree.target("tolvex_low2", "low", ["low2.cpp"], links=["tolvex_high"])
        self.assertFails("the folders link in a cycle: high -> low -> high")

    def test_the_include_path_may_hold_no_source_folder_and_no_unlinked_root(self):
        self.tree.targets["app"]["extra_dirs"] = [self.tree.src]
        self.assertFails("app: its include path has ., a folder of the source tree")
        self.tree.targets["app"]["extra_dirs"] = [self.tree.src / "low" / ".."]
        self.assertFails("a folder of the source tree")
        self.tree.targets["app"]["extra_dirs"] = [self.tree.root("support")]
        self.assertFails("app: its include path reaches support, which it does not link")
        self.tree.targets["app"]["extra_dirs"] = []
        for options in (["-I", str(self.tree.src)], [f"-iquote{self.tree.src}/low"]):
            with self.subTest(options=options):
                self.tree.targets["app"]["options"] = ["-Wall"] + options
                self.assertFails("a folder of the source tree")

    def test_an_include_forced_by_an_option_is_held_to_the_links(self):
        self.tree.targets["tolvex_low"]["options"] = ["-include", "high/high.h"]
        self.assertFails("tolvex_low: its options include high/high.h into every source, which reaches high")

    def test_a_new_folder_needs_no_change_of_the_check(self):
        self.tree.write("protocol/wire.h", "#pragma once\n")
        self.tree.write("protocol/wire.cpp", '#include "protocol/wire.h"\n')
        self.tree.target("tolvex_protocol", "protocol", ["wire.cpp"])
        self.tree.targets["tolvex_low"]["links"] = ["tolvex_protocol"]
        self.tree.write("low/low.cpp", '#include "protocol/wire.h"\n')
        status, output = self.tree.check()
        self.assertEqual(status, 0, output)
        self.tree.write("protocol/wire.cpp", '#include "../low/low.h"\n')
        self.assertFails("protocol/wire.cpp:1:", "reaches low, which tolvex_protocol does not link")


@unittest.skipIf(PROJECT_GRAPH is None and len(sys.argv) < 2, "no build graph given")
class ProjectTree(unittest.TestCase):
    """The build's own graph over a copy of the project's sources: display/ includes a back end and a
    front end."""

    def setUp(self):
        graph = json.loads(pathlib.Path(PROJECT_GRAPH).read_text())
        self.base = pathlib.Path(tempfile.mkdtemp(prefix="check-layers-project-"))
        src, build = self.base / "src", self.base / "src" / "build"
        old_src, old_build = graph["source_root"], graph["binary_root"]

        def moved(path):
            for old, new in ((old_build, build), (old_src, src)):
                if path == old or path.startswith(old + "/"):
                    return str(new) + path[len(old):]
            return path

        folders = {t["source_dir"] for t in graph["targets"].values()} - {old_src}
        for folder in folders:
            shutil.copytree(folder, moved(folder), dirs_exist_ok=True, symlinks=True,
                            ignore=shutil.ignore_patterns("*.json", "*.bin", "*.png", "*.ico", "corpus"))
        for target in graph["targets"].values():
            for source in target["sources"]:
                if source.startswith(old_build + "/") and os.path.isfile(source):
                    pathlib.Path(moved(source)).parent.mkdir(parents=True, exist_ok=True)
                    shutil.copy(source, moved(source))
            for directory in target["include_dirs"]:
                for parent, dirs, files in os.walk(directory) if directory.startswith(old_build + "/") else []:
                    for name in dirs + files:
                        link = os.path.join(parent, name)
                        if os.path.islink(link) and not os.path.lexists(moved(link)):
                            os.makedirs(os.path.dirname(moved(link)), exist_ok=True)
                            os.symlink(moved(os.path.realpath(link)), moved(link))
        text = json.dumps(graph)
        for old, new in ((old_build, build), (old_src, src)):
            text = text.replace(json.dumps(old)[1:-1], json.dumps(str(new))[1:-1])
        self.graph = build / "tolvex_link_graph.json"
        self.graph.write_text(text)
        self.src = src
        self.display = src / "display" / "display.cpp"
        self.clean = self.display.read_text()

    def tearDown(self):
        shutil.rmtree(self.base)

    def test_the_copy_passes_and_fails_on_each_planted_include(self):
        status, output = run_check(self.graph)
        self.assertEqual(status, 0, output)
        # The real backend of the build's system, and a front end.
        backend = "backends/linux/sysfs.h" if (self.src / "backends/linux").is_dir() else "backends/win32/win32_storage.h"
        plants = [f'#include "{backend}"', f'#include <{backend}>',
                  '#include <frontends/window/design.h>', f'#include "../{backend}"',
                  '#include "./../frontends/window/design.h"', '#include "frontends//window/design.h"',
                  '#include "../build/include_roots/frontends_window/frontends/window/design.h"',
                  '#include <testing/test_rig.h>']
        for plant in plants:
            with self.subTest(plant=plant):
                self.display.write_text(plant + "\n" + self.clean)
                status, output = run_check(self.graph)
                self.assertEqual(status, 1, output)
                self.assertIn("display/display.cpp:1:", output)
                self.assertIn("which tolvex_display does not link", output)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        PROJECT_GRAPH = sys.argv.pop(1)
    unittest.main()
