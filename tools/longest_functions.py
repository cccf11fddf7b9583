#!/usr/bin/env python3
"""Prints the longest function of each folder, in lines, from the sources alone (no build needed,
so the Windows folders count on any machine).

A function is a body at namespace or class scope: a free function, a member function defined in or
out of its class, a constructor (its initialiser list included) or a lambda assigned there. Its
length runs from the line of its name to its closing brace. Lambdas and local classes
inside a function count as part of it. A folder is a directory holding a CMakeLists.txt; a file
belongs to the nearest one above it.

The count is one more than clang-tidy's readability-function-size "lines" (counted from the line
of the opening brace) when the name and the brace share a line.

Usage: tools/longest_functions.py [--all] [--top N] [--tests] [ROOT]
  --all    every function, longest first, instead of the longest per folder
  --top N  the N longest per folder (default 1)
  --tests  test, fuzz and benchmark sources (*.test.cpp, *.fuzz.cpp, *.bench.cpp) count too
"""
from __future__ import annotations

import argparse
import pathlib
import re
import sys

SOURCES = {".h", ".hpp", ".cpp", ".cc", ".cxx"}
SKIP_DIRS = {"build", ".git"}
TEST_FILE = re.compile(r"\.(test|fuzz|bench)\.cpp$")
CONTROL = {"if", "for", "while", "switch", "catch", "do", "else", "try", "return", "sizeof", "alignof",
           "decltype", "static_assert", "noexcept", "requires"}
SCOPES = re.compile(r"\b(namespace|class|struct|union|enum)\b[^;()]*$|\bextern\s+\"C\"\s*$")


def blank_out(text: str) -> str:
    """Comments, string and character literals and preprocessor lines replaced by spaces, line breaks
    kept, so braces inside them do not count and line numbers stay."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            # A directive, with its continuation lines.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            match = re.match(r'R"([^(\s]*)\(', text[i:])
            if match:
                end = text.find(")" + match.group(1) + '"', i)
                end = n if end < 0 else end + len(match.group(1)) + 2
                out.append(re.sub(r"[^\n]", " ", text[i:end]))
                i = end
            else:
                out.append(c)
                i += 1
        elif c in "\"'" and not (c == "'" and _in_number(text, i)):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(" " * (min(j, n - 1) - i + 1))
            i = j + 1
        else:
            out.append(c)
            if c == "\n":
                line_start = True
            i += 1
    return "".join(out)


TAIL = re.compile(r"\s*((const|noexcept|override|final|mutable|volatile|&|&&|throw\s*\(\s*\))\s*)*"
                  r"(->[^{};]*)?\s*(:(?!:).*)?", re.S)
TEST_MACRO = re.compile(r"^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)$")


def _in_number(text: str, i: int) -> bool:
    """True when the quote at i is a digit separator (1'000, 0xFF'FF), not a character literal
    (u'x')."""
    j = i
    while j > 0 and (text[j - 1].isalnum() or text[j - 1] in "_'."):
        j -= 1
    return j < i and text[j].isdigit()


def function_name(head: str) -> tuple[str, int] | None:
    """The name of the function whose declaration is head (the text before its body), or None when
    head does not end in a function declaration; with it, where in head the name stands. The
    parameter list is the first parenthesis group after which only qualifiers, a trailing return
    type or a constructor's initialiser list follow."""
    depth = 0
    open_at = None
    for k, ch in enumerate(head):
        if ch == "(":
            if depth == 0:
                open_at = k
            depth += 1
        elif ch == ")":
            depth -= 1
            if depth == 0 and open_at is not None and TAIL.fullmatch(head[k + 1:]):
                return _name_before(head[:open_at].rstrip(), head[open_at + 1:k])
    return None


def _name_before(before: str, params: str) -> tuple[str, int] | None:
    match = re.search(r"(operator\s*\S+|~?[A-Za-z_]\w*(\s*::\s*~?[A-Za-z_]\w*)*|\])\s*(<[^()]*>)?$", before)
    if not match:
        return None
    name = re.sub(r"\s+", "", match.group(1))
    if name == "]":
        assign = re.search(r"([A-Za-z_]\w*)\s*=\s*\[[^\]]*$", before)
        return (f"{assign.group(1)} (lambda)", assign.start(1)) if assign else ("lambda", match.start(1))
    if name.split("::")[-1] in CONTROL:
        return None
    if TEST_MACRO.match(name):
        name = ".".join(p.strip() for p in params.split(",")[:2])
    return name, match.start(1)


def functions(path: pathlib.Path):
    """(name, first line, last line) of each function of the file."""
    text = blank_out(path.read_text(errors="replace"))
    found = []
    head_start = 0  # where the current declaration began
    scope_stack = []  # True for a scope that holds declarations (namespace, class)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in ";":
            head_start = i + 1
        elif c == "}":
            if scope_stack:
                scope_stack.pop()
            head_start = i + 1
        elif c == "{":
            head = text[head_start:i]
            named = None if SCOPES.search(head) or head.rstrip().endswith("=") else function_name(head)
            name = named[0] if named else None
            if name and (head.count("(") != head.count(")") or _member_init_brace(head)):
                # A lambda in an argument, or a member's brace initialiser, inside a constructor's
                # initialiser list: the body comes later.
                i = _skip_block(text, i + 1)
                continue
            if name:
                end = _skip_block(text, i + 1)
                first = head_start + named[1]
                found.append((name, text.count("\n", 0, first) + 1, text.count("\n", 0, end - 1) + 1))
                i = end
                head_start = i
                continue
            if SCOPES.search(head) or not head.strip():
                scope_stack.append(True)
                head_start = i + 1
            else:
                # An initialiser or other braces at this scope: not a function.
                i = _skip_block(text, i + 1)
                continue
        i += 1
    return found


def _member_init_brace(head: str) -> bool:
    """True when the brace after head opens a member's brace initialiser in a constructor's
    initialiser list (": a_{x}, b_{y} {"), not the body."""
    match = re.search(r"\)\s*(noexcept\s*)?:(?!:)(.*)$", head, re.S)
    if not match:
        return False
    inits = match.group(2).rstrip()
    return bool(re.search(r"[A-Za-z_]\w*(<[^<>]*>)?$", inits)) and not inits.endswith(")")


def _skip_block(text: str, i: int) -> int:
    """The index after the brace that closes the block whose opening brace is before i."""
    depth = 1
    n = len(text)
    while i < n and depth:
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
        i += 1
    return i


def folder_of(path: pathlib.Path, root: pathlib.Path) -> str:
    for parent in path.parents:
        if (parent / "CMakeLists.txt").exists() and parent != root:
            return parent.relative_to(root).as_posix()
        if parent == root:
            break
    return "."


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("root", nargs="?", default=str(pathlib.Path(__file__).resolve().parent.parent))
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--top", type=int, default=1)
    parser.add_argument("--tests", action="store_true")
    args = parser.parse_args()
    root = pathlib.Path(args.root).resolve()
    rows = []
    for path in sorted(root.rglob("*")):
        rel = path.relative_to(root)
        if path.suffix not in SOURCES or not path.is_file() or any(
                p in SKIP_DIRS or p.startswith(".") for p in rel.parts[:-1]):
            continue
        if TEST_FILE.search(path.name) and not args.tests:
            continue
        for name, first, last in functions(path):
            rows.append((last - first + 1, folder_of(path, root), f"{rel.as_posix()}:{first}", name))
    if args.all:
        for lines, _, where, name in sorted(rows, key=lambda r: (-r[0], r[2])):
            print(f"{lines:5} {where} {name}")
        return 0
    by_folder: dict[str, list] = {}
    for row in rows:
        by_folder.setdefault(row[1], []).append(row)
    width = max((len(f) for f in by_folder), default=6)
    print(f"{'folder':<{width}} lines  function (file:line)")
    for folder in sorted(by_folder):
        for lines, _, where, name in sorted(by_folder[folder], key=lambda r: (-r[0], r[2]))[:args.top]:
            print(f"{folder:<{width}} {lines:5}  {name} ({where})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
