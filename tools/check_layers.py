#!/usr/bin/env python3
"""Fails when a source file includes a project header across the layer order.

Every project header is included by its path from the source root ("report/report.h"). A file may
include headers of its own folder and of the folders its folder is allowed to use below. Test
files (*.test.cpp, and the guest checks under hw/) may also use the test support and the scripted
drives. Run from anywhere: tools/check_layers.py [SOURCE_ROOT]
"""
import pathlib
import re
import sys

# folder -> folders it may include from (besides itself). Bottom up.
ALLOWED = {
    "platform": set(),
    "text": {"platform"},
    "decode": {"platform"},
    "requests": {"platform"},
    "inventory": {"platform", "decode", "requests"},
    "report": {"platform", "decode", "requests", "inventory"},
    "backends/simulated": {"platform"},
    "backends/linux": {"platform", "text", "decode"},
    "backends/win32": {"platform", "text"},
    "backends/capture": {"platform", "text"},
    "testing": {"platform", "text", "decode", "requests", "inventory", "report", "backends/simulated"},
    "frontends/window": {"platform", "text", "decode", "inventory", "report"},
    "frontends/terminal": {"platform", "text", "decode", "inventory", "report", "backends/capture"},
    "frontends/qt": {"platform", "text", "decode", "inventory", "report", "frontends/window"},
    "frontends/win32": {"platform", "text", "decode", "inventory", "report", "frontends/window"},
    "bench": {"platform", "text", "decode", "inventory", "report", "backends/simulated", "testing"},
    # The fuzz targets drive the core, the backends, the capture file and the terminal's output
    # from outside bytes.
    "fuzz": {"platform", "text", "decode", "requests", "inventory", "report", "backends/simulated",
             "backends/linux", "backends/capture", "testing", "frontends/terminal"},
    # The emulated machine's guest checks: only its tests reach into the rest.
    "tests/machine": set(),
}
# A program's entry point picks the real backend of its system, or a capture's answers for --replay.
ENTRY_POINTS = {
    "frontends/terminal/main.cpp": {"backends/linux"},
    "frontends/terminal/win32_main.cpp": {"backends/win32"},
    "frontends/qt/main.cpp": {"backends/linux", "backends/capture"},
    "frontends/win32/main.cpp": {"backends/win32", "backends/capture"},
}
# Tests drive the code through the core with the test support; a window's tests may also put the
# real backend of its system behind it.
TEST_EXTRA = {"testing"} | ALLOWED["testing"]
TEST_BACKENDS = {"frontends/qt": {"backends/linux"}, "frontends/win32": {"backends/win32"},
                 "frontends/terminal": {"backends/linux", "backends/win32"},
                 "tests/machine": {"backends/linux", "frontends/terminal"}}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(rel: str) -> str | None:
    for folder in sorted(ALLOWED, key=len, reverse=True):
        if rel == folder or rel.startswith(folder + "/"):
            return folder
    return None


def is_test(rel: str) -> bool:
    return rel.endswith(".test.cpp") or "/hw/" in rel


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    root = root.resolve()
    errors = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in {".h", ".cpp"} or not path.is_file():
            continue
        rel = path.relative_to(root).as_posix()
        if rel.startswith(("build/", ".")) or "/build/" in rel:
            continue
        own = folder_of(rel)
        if own is None:
            errors.append(f"{rel}: not in any folder of the layer table")
            continue
        allowed = {own} | ALLOWED[own] | ENTRY_POINTS.get(rel, set())
        if is_test(rel):
            allowed |= TEST_EXTRA | TEST_BACKENDS.get(own, set())
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if "/" not in target:
                continue  # a generated file beside the source (Qt's .moc)
            used = folder_of(target)
            if used is None or not (root / target).exists():
                errors.append(f"{rel}:{number}: includes {target}, which is no project header")
            elif used not in allowed:
                errors.append(f"{rel}:{number}: {own} may not include {target} ({used})")
    for error in errors:
        print(error)
    print(f"check_layers: {len(errors)} wrong-way include(s)" if errors else "check_layers: ok")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
