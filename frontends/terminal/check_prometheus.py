#!/usr/bin/env python3
"""Reads what `tolvex --prometheus` writes with the Prometheus client's own parser
(python3-prometheus-client), as node_exporter's textfile collector would take it, and holds it to
the reviewed exposition of every capture fixture.

    check_prometheus.py --program TOLVEX --fixtures DIR [--kept DIR]

For every NAME.capture.json in DIR and DIR/format1 the program replays the capture with
--prometheus in the form it was recorded in (--drive N for a one-drive fixture, as
NAME.expected.json says; else every listed drive). The output must parse, every family a gauge with a HELP text and one info series a drive,
say it was read during the run and whether the run was complete (as the exit status says, and
incomplete where the replay said what its capture lacks), and be
NAME.expected.prom byte for byte, but for the timestamp's value, which that file keeps as 0
(tools/bless_fixtures.sh writes the files from the program; a change is reviewed there). In every
exposition each drive series joins an info series on its path and carries its key, the health's
families are counters or gauges as named, a drive says one power state, and a drive whose health
was not read has none of its other series. The expositions the front end's tests kept in --kept (NAME.prom with
NAME.prom-labels, the label values the test expects back, or null for none) are parsed too. Exit
status 0 when all hold, 1 otherwise.
"""
import argparse
import difflib
import json
import pathlib
import re
import subprocess
import sys
import time

from prometheus_client.parser import text_string_to_metric_families

INFO_LABELS = ["path", "key", "device", "bus", "vendor", "model", "serial", "firmware", "wwn"]
# The health's families that are counters; every other one of the program's is a gauge.
COUNTERS = {"tolvex_drive_power_cycles", "tolvex_drive_nvme_media_errors", "tolvex_drive_nvme_unsafe_shutdowns",
            "tolvex_drive_nvme_read_bytes", "tolvex_drive_nvme_written_bytes"}
POWER_STATES = {"active", "idle", "standby", "sleep", "unknown"}
# What a drive whose health was not read has, and nothing more of its health.
UNREAD = {"tolvex_drive_power_state", "tolvex_drive_health_read"}
FAMILIES = ["tolvex_drive_info", "tolvex_drive_size_bytes", "tolvex_drive_opened", "tolvex_drive_probe",
            "tolvex_inventory_timestamp_seconds", "tolvex_inventory_complete"]
# The one line that changes from run to run, as the stored expositions keep it.
STAMP = re.compile(rb"^tolvex_inventory_timestamp_seconds .*$", re.MULTILINE)
STORED_STAMP = b"tolvex_inventory_timestamp_seconds 0"


class Problems(list):
    def check(self, condition, where, what):
        if not condition:
            self.append(f"{where}: {what}")
        return condition


def parse(text, where, problems):
    """The families by name; the format's own rules are the parser's."""
    try:
        families = {family.name: family for family in text_string_to_metric_families(text)}
    except Exception as error:  # the parser raises ValueError and others for a malformed line
        problems.append(f"{where}: the parser refused it: {error!r}")
        return None
    for name in FAMILIES:
        family = families.get(name)
        if problems.check(family is not None, where, f"no family {name}"):
            problems.check(family.type == "gauge", where, f"{name} is a {family.type}, not a gauge")
            problems.check(bool(family.documentation), where, f"{name} has no HELP text")
    info = families.get("tolvex_drive_info")
    if info:
        paths = [sample.labels.get("path") for sample in info.samples]
        problems.check(len(paths) == len(set(paths)), where, "a drive has two info series")
        for sample in info.samples:
            problems.check(sorted(sample.labels) == sorted(INFO_LABELS), where, f"info labels {sorted(sample.labels)}")
            problems.check(sample.value == 1, where, f"info value {sample.value}")
        keys = {sample.labels.get("path"): sample.labels.get("key") for sample in info.samples}
        check_drive_series(families, keys, where, problems)
    return families


def check_drive_series(families, keys, where, problems):
    """Every drive series joins the info series on its path and has its key; the health's families
    have their type; a drive says one power state; one whose health was not read has no other
    health series."""
    for name, family in families.items():
        if name.startswith("tolvex_drive_") and name != "tolvex_drive_info":
            # The parser names a counter's family without its _total, a gauge's with it.
            expected = "counter" if name.removesuffix("_total") in COUNTERS else "gauge"
            problems.check(family.type == expected, where, f"{name} is a {family.type}, not a {expected}")
            problems.check(bool(family.documentation), where, f"{name} has no HELP text")
            for sample in family.samples:
                path = sample.labels.get("path")
                if problems.check(path in keys, where, f"{sample.name} of no listed drive: {sample.labels}"):
                    problems.check(sample.labels.get("key") == keys[path], where,
                                   f"{sample.name} of {path} has key {sample.labels.get('key')!r}, its info {keys[path]!r}")
    states = {}
    for sample in families["tolvex_drive_power_state"].samples if "tolvex_drive_power_state" in families else []:
        states.setdefault(sample.labels["path"], {})[sample.labels["state"]] = sample.value
    for path, said in states.items():
        problems.check(set(said) == POWER_STATES and sorted(said.values()) == [0, 0, 0, 0, 1], where,
                       f"{path}: power states {said}")
    unread = {s.labels["path"] for s in families["tolvex_drive_health_read"].samples if s.value == 0} \
        if "tolvex_drive_health_read" in families else set()
    problems.check(set(states) == ({s.labels["path"] for s in families["tolvex_drive_health_read"].samples}
                                   if "tolvex_drive_health_read" in families else set()),
                   where, "a drive has a power state without saying whether its health was read, or the other way")
    for name, family in families.items():
        if name.startswith("tolvex_drive_") and name not in UNREAD | {"tolvex_drive_info", "tolvex_drive_size_bytes",
                                                                       "tolvex_drive_opened", "tolvex_drive_probe"}:
            for sample in family.samples:
                problems.check(sample.labels["path"] not in unread, where,
                               f"{sample.name} of {sample.labels['path']}, whose health was not read")


def by_path(families, name):
    return {sample.labels["path"]: sample for sample in families[name].samples} if name in families else {}


def recorded_form(expected_json):
    """The drive the fixture was recorded with: none (every listed drive) or --drive N."""
    drives = json.loads(expected_json.read_text(encoding="utf-8"))["drives"]
    if not drives or drives[0]["listLine"] is not None:
        return []
    return ["--drive", str(drives[0]["index"])]


def check_replay(program, capture, problems):
    name = capture.name[:-len(".capture.json")]
    args = [*recorded_form(capture.with_name(name + ".expected.json")), "--prometheus"]
    where = f"{capture.name} ({' '.join(args)})"
    before = time.time()
    done = subprocess.run([program, *args, "--replay", str(capture)], capture_output=True)
    after = time.time()
    problems.check(b"no answer" not in done.stderr, where, f"the capture lacks answers: {done.stderr!r}")
    families = parse(done.stdout.decode("utf-8"), where, problems)
    if families is not None:
        complete = families["tolvex_inventory_complete"].samples[0].value
        # A replay that showed all its capture holds ends with 0, but an inventory that lacks
        # answers (said in a line of what the capture lacks) is not complete.
        lacks = b"tolvex: the capture lacks " in done.stderr or b"tolvex: the capture holds the report of" in done.stderr
        problems.check(complete == (1 if done.returncode == 0 and not lacks else 0), where,
                       f"complete {complete} with exit status {done.returncode}, stderr {done.stderr[:200]!r}")
        stamp = families["tolvex_inventory_timestamp_seconds"].samples[0].value
        problems.check(before - 1 <= stamp <= after + 1, where, f"read at {stamp}, the run was {before} to {after}")
    stored = capture.with_name(name + ".expected.prom")
    if not problems.check(stored.is_file(), where, f"no {stored.name} (tools/bless_fixtures.sh writes it)"):
        return
    shown = STAMP.sub(STORED_STAMP, done.stdout)
    expected = stored.read_bytes()
    if shown != expected:
        difference = difflib.unified_diff(expected.decode("utf-8").splitlines(), shown.decode("utf-8").splitlines(),
                                          stored.name, "the program", lineterm="")
        problems.append(f"{where}: not {stored.name}:\n" + "\n".join(difference))


def check_kept(prom, problems):
    where = prom.name
    families = parse(prom.read_text(encoding="utf-8"), where, problems)
    if families is None:
        return
    expected = json.loads(prom.with_name(prom.name + "-labels").read_text(encoding="utf-8"))
    if expected is None:  # kept for the parse and the rules alone
        return
    info = by_path(families, "tolvex_drive_info")
    problems.check(sorted(info) == sorted(expected), where, f"drives {sorted(info)}, expected {sorted(expected)}")
    for path, labels in expected.items():
        if path in info:
            got = dict(info[path].labels)
            got.pop("path")
            problems.check(got == labels, where, f"{path}: parsed {got}, expected {labels}")


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("--program", required=True)
    arguments.add_argument("--fixtures", required=True, type=pathlib.Path)
    arguments.add_argument("--kept", type=pathlib.Path)
    options = arguments.parse_args()
    problems = Problems()
    # Those recorded with the health, and the old format's in format1/.
    captures = sorted(options.fixtures.glob("*.capture.json")) + sorted(options.fixtures.glob("format1/*.capture.json"))
    problems.check(bool(captures), str(options.fixtures), "no capture to replay")
    for capture in captures:
        check_replay(options.program, capture, problems)
    kept = sorted(options.kept.glob("*.prom")) if options.kept and options.kept.is_dir() else []
    for prom in kept:
        check_kept(prom, problems)
    for problem in problems:
        print(problem)
    print(f"{len(captures)} replays compared and {len(kept)} kept expositions parsed, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
