#!/usr/bin/env python3
"""Checks the manual pages: groff renders each without a warning, and a page named with
--help-of documents every option and exactly the exit statuses its program's --help lists.

    check_man_pages.py [--help-of PROGRAM PAGE] PAGE...
"""
import os
import re
import subprocess
import sys

ENV = dict(os.environ, LC_ALL="C.UTF-8")


def lint(page: str) -> list[str]:
    run = subprocess.run(["groff", "-ww", "-man", "-z", page], capture_output=True, text=True, env=ENV)
    problems = [f"{page}: {line}" for line in run.stderr.splitlines()]
    if run.returncode != 0:
        problems.append(f"{page}: groff exited with {run.returncode}")
    return problems


def rendered(page: str) -> str:
    run = subprocess.run(["groff", "-man", "-Tutf8", "-P", "-cbou", "-rLL=200n", page],
                         capture_output=True, text=True, check=True, env=ENV)
    return run.stdout


def section(text: str, heading: str) -> str:
    """The lines of a top-level section of a rendered page or of a --help text."""
    lines, inside = [], False
    for line in text.splitlines():
        if line.strip() and not line.startswith(" "):
            inside = line.strip().rstrip(":").upper() == heading.upper()
            continue
        if inside:
            lines.append(line)
    return "\n".join(lines)


def options(text: str) -> set[str]:
    found = set()
    for line in text.splitlines():
        match = re.match(r"\s+((?:-\w, )?--[\w-]+)", line)
        if match:
            found.update(name.strip() for name in match.group(1).split(","))
    return found


def statuses(text: str) -> set[str]:
    return set(re.findall(r"^\s+(\d+)\s", text, re.M))


def main(argv: list[str]) -> int:
    problems, pairs, pages = [], [], []
    while argv:
        if argv[0] == "--help-of":
            pairs.append((argv[1], argv[2]))
            argv = argv[3:]
        else:
            pages.append(argv.pop(0))
    for page in pages:
        problems += lint(page)
    for program, name in pairs:
        page = next(p for p in pages if os.path.basename(p) == name)
        help_text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
        man = rendered(page)
        missing = options(section(help_text, "Options")) - options(section(man, "OPTIONS"))
        problems += [f"{page}: --help lists {o}, OPTIONS does not" for o in sorted(missing)]
        help_statuses, man_statuses = statuses(section(help_text, "Exit status")), statuses(section(man, "EXIT STATUS"))
        if not help_statuses or help_statuses != man_statuses:
            problems.append(f"{page}: EXIT STATUS has {sorted(man_statuses)}, --help has {sorted(help_statuses)}")
    for problem in problems:
        print(problem)
    print(f"{len(pages)} pages checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
