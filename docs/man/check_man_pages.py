#!/usr/bin/env python3
"""Checks the manual pages: groff renders each without a warning, a page named with --help-of
documents every option and exactly the exit statuses its program's --help lists, and the output
lines of a page named with --examples-of are lines its program prints.

    check_man_pages.py [--help-of PROGRAM PAGE] [--examples-of PROGRAM PAGE CAPTURE] PAGE...

--examples-of runs each command of the page's EXAMPLES ("# tolvex --drive 1") on the drives of
CAPTURE (--replay) and holds each line shown under it to the lines the program printed: the same
line but for its numbers and device node for the drive list, the same label ("Bus Type: ") for a
report line. The capture's drives are not the page's, so the values may differ; the form may not.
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


def examples(text: str) -> list[tuple[list[str], list[str]]]:
    """The commands of an EXAMPLES section ("# tolvex ARGS") with the lines shown under each, up to
    a blank line or "..."; a command that redirects its output shows none."""
    found: list[tuple[list[str], list[str]]] = []
    showing = False
    for line in (raw.strip() for raw in text.splitlines()):
        command = re.match(r"# (tolvex(?: .*)?)$", line)
        if command:
            found.append((command.group(1).split(), []))
            showing = ">" not in found[-1][0]
        elif not line or line == "...":
            showing = False
        elif showing:
            found[-1][1].append(line)
    return found


def list_form(line: str) -> str:
    """A list line with its numbers and its device node's name made placeholders."""
    return re.sub(r"\d+", "N", re.sub(r"/dev/\S+", "/dev/NAME", line))


def label(line: str) -> str:
    """What a report line says before its value: "Bus Type: ", "Product ID :"."""
    match = re.match(r"[^:]*:\s?", line)
    return match.group(0) if match else line


def check_examples(program: str, page: str, capture: str) -> list[str]:
    problems = []
    shown = [(args, lines) for args, lines in examples(section(rendered(page), "EXAMPLES")) if lines]
    if not shown:
        return [f"{page}: EXAMPLES shows no output of {os.path.basename(program)}"]
    for args, lines in shown:
        run = subprocess.run([program, *args[1:], "--replay", capture], capture_output=True, text=True,
                             env=dict(ENV, LC_ALL="C"))
        printed = run.stdout.splitlines()
        if run.returncode != 0 or not printed:
            problems.append(f"{page}: '{' '.join(args)}' on {capture} ended with {run.returncode}, printing {len(printed)} lines")
            continue
        is_list = not any(a.startswith(("-d", "--drive", "-a", "--all")) for a in args[1:])
        for line in lines:
            if line.startswith("\\\\.\\PHYSICALDRIVE") or is_list:
                ok = list_form(line) in {list_form(p) for p in printed}
                what = "a list line the program prints"
            else:
                ok = label(line) in {label(p) for p in printed}
                what = "a report line the program prints"
            if not ok:
                problems.append(f"{page}: under '{' '.join(args)}', '{line}' is not {what} "
                                f"(it prints, for one: '{printed[0]}')")
    return problems


def main(argv: list[str]) -> int:
    problems, pairs, pages, example_checks = [], [], [], []
    while argv:
        if argv[0] == "--help-of":
            pairs.append((argv[1], argv[2]))
            argv = argv[3:]
        elif argv[0] == "--examples-of":
            example_checks.append((argv[1], argv[2], argv[3]))
            argv = argv[4:]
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
    for program, name, capture in example_checks:
        problems += check_examples(program, next(p for p in pages if os.path.basename(p) == name), capture)
    for problem in problems:
        print(problem)
    print(f"{len(pages)} pages checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
