#!/usr/bin/env python3
"""Reads what `tolvex --prometheus` writes with the Prometheus client's own parser
(python3-prometheus-client), as node_exporter's textfile collector would take it.

    check_prometheus.py --program TOLVEX --fixtures DIR [--kept DIR]

For every capture in DIR, the program's exposition of the replayed drives is parsed and compared
with what its --json output says of the same drives: one info series per drive whose labels are the
drive's identity, the size, the probe outcomes and the run's completeness. The expositions the
front end's tests kept in --kept (NAME.prom with NAME.prom-labels, the label values the test
expects back) are parsed too. Exit status 0 when all agree, 1 otherwise.
"""
import argparse
import json
import pathlib
import subprocess
import sys
import time

from prometheus_client.parser import text_string_to_metric_families

INFO_LABELS = ["path", "device", "bus", "vendor", "model", "serial", "firmware", "wwn"]
FAMILIES = ["tolvex_drive_info", "tolvex_drive_size_bytes", "tolvex_drive_opened", "tolvex_drive_probe",
            "tolvex_inventory_timestamp_seconds", "tolvex_inventory_complete"]
OUTCOMES = ["printed", "error", "failed", "not-run"]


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
    return families


def by_path(families, name):
    return {sample.labels["path"]: sample for sample in families[name].samples} if name in families else {}


def visible(text):
    """A drive string as every output of the program shows it: trimmed, its controls written out."""
    text = text.strip(" \0")
    shown = []
    for c in text:
        code = ord(c)
        if code == 0:
            shown.append("\\0")
        elif code < 0x20 or 0x7F <= code <= 0x9F:
            shown.append(f"\\x{code:02X}")
        else:
            shown.append(c)
    return "".join(shown)


def expected_identity(drive):
    report = drive["report"] or {}
    field = lambda value: visible(value["text"]) if value else ""
    identity = {
        "device": visible(drive["devicePath"]) if drive.get("devicePath") else "",
        "bus": report.get("busTypeName") or "",
        "vendor": field(report.get("vendor")),
        "model": field(report.get("product")),
        "serial": field(report.get("serial")),
        "firmware": field(report.get("revision")),
        "wwn": "",
    }
    decoded = drive.get("identity") or {}
    wwn = decoded.get("wwn")
    unit = decoded.get("logical_unit_id")
    namespaces = decoded.get("nvme_namespaces") or []
    eui64 = namespaces[0].get("eui64") if namespaces else None
    if wwn:
        identity["wwn"] = f"{wwn['naa'] << 60 | wwn['oui'] << 36 | wwn['id']:016x}"
    elif unit and unit.startswith("0x"):
        identity["wwn"] = unit[2:]
    elif eui64:
        identity["wwn"] = f"{eui64['oui']:06x}{eui64['ext_id']:010x}"
    probes = report.get("probes", {})
    inquiry = probes.get("inquiry", {})
    if not identity["vendor"] and inquiry.get("outcome") == "printed":
        identity["vendor"] = field(inquiry["fields"]["vendor"])
    for name in ("ata", "enclosure"):
        probe = probes.get(name, {})
        if probe.get("outcome") == "printed":
            identity.update(model=field(probe["fields"]["model"]), serial=field(probe["fields"]["serial"]),
                            firmware=field(probe["fields"]["firmware"]))
            break
    return identity


def run(program, args):
    done = subprocess.run([program, *args], capture_output=True)
    return done.returncode, done.stdout.decode("utf-8")


def check_replay(program, capture, problems):
    calls = json.loads(capture.read_text(encoding="utf-8"))["calls"]
    walks_list = any(call["call"] == "CreateFileA" for call in calls)
    scope = ["--all"] if walks_list else ["--drive", calls[0]["path"].rsplit("PHYSICALDRIVE", 1)[1]]
    where = f"{capture.name} ({' '.join(scope)})"
    before = time.time()
    status, text = run(program, [*(scope if not walks_list else []), "--prometheus", "--replay", str(capture)])
    after = time.time()
    json_status, document = run(program, [*scope, "--json", "--replay", str(capture)])
    problems.check(status == json_status, where, f"exit status {status}, with --json {json_status}")
    families = parse(text, where, problems)
    if families is None:
        return
    drives = json.loads(document)["drives"]
    info, size, opened = (by_path(families, name) for name in
                          ("tolvex_drive_info", "tolvex_drive_size_bytes", "tolvex_drive_opened"))
    problems.check(sorted(info) == sorted(d["path"] for d in drives), where,
                   f"info series for {sorted(info)}, drives {[d['path'] for d in drives]}")
    probes = {(s.labels["path"], s.labels["probe"], s.labels["outcome"]): s.value
              for s in families["tolvex_drive_probe"].samples}
    for drive in drives:
        path, report = drive["path"], drive["report"]
        if path not in info:
            continue
        labels = dict(info[path].labels)
        labels.pop("path")
        problems.check(labels == expected_identity(drive), where, f"{path}: labels {labels}, "
                       f"the JSON says {expected_identity(drive)}")
        want_size = report["trueSizeBytes"] if report["opened"] and report["trueSizeBytes"] is not None \
            else drive["sizeBytes"]
        got_size = size[path].value if path in size else None
        problems.check(got_size == want_size, where, f"{path}: size {got_size}, the JSON says {want_size}")
        problems.check(opened[path].value == (1 if report["opened"] else 0), where, f"{path}: opened")
        for probe in ("ata", "enclosure", "inquiry"):
            for outcome in OUTCOMES:
                value = probes.get((path, probe, outcome))
                want = 1 if report["probes"][probe]["outcome"] == outcome else 0
                problems.check(value == want, where, f"{path}: {probe} {outcome} is {value}, not {want}")
    complete = families["tolvex_inventory_complete"].samples[0].value
    problems.check(complete == (1 if status == 0 else 0), where, f"complete {complete} with exit status {status}")
    stamp = families["tolvex_inventory_timestamp_seconds"].samples[0].value
    problems.check(before - 1 <= stamp <= after + 1, where, f"read at {stamp}, the run was {before} to {after}")


def check_kept(prom, problems):
    where = prom.name
    families = parse(prom.read_text(encoding="utf-8"), where, problems)
    if families is None:
        return
    expected = json.loads(prom.with_name(prom.name + "-labels").read_text(encoding="utf-8"))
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
    captures = sorted(options.fixtures.glob("*.capture.json"))
    problems.check(bool(captures), str(options.fixtures), "no capture to replay")
    for capture in captures:
        check_replay(options.program, capture, problems)
    kept = sorted(options.kept.glob("*.prom")) if options.kept and options.kept.is_dir() else []
    for prom in kept:
        check_kept(prom, problems)
    for problem in problems:
        print(problem)
    print(f"{len(captures)} replays and {len(kept)} kept expositions parsed, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
