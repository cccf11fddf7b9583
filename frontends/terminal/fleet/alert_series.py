#!/usr/bin/env python3
"""The series behind the alerting rules' tests (alert_rules.test.sh).

    alert_series.py check-test RULES TEST --program TOLVEX --fixtures DIR
    alert_series.py program-test RULES --program TOLVEX --fixtures DIR > program_alerts.test.yml

check-test holds the hand-written unit tests (TEST) to the program and the rules: every
tolvex_drive_info series in it is one `tolvex --prometheus` prints for a capture in DIR (its `path`
and `device` aside, which a scenario may move: the system names the drive by where it is), and every alert of RULES has a case where it fires and one where
it does not. Exit status 0 when both hold.

program-test writes a promtool test file whose input is what the program itself writes for each
capture in DIR, one host per capture, and which expects exactly the alerts EXPECTED names for it.
"""
import argparse
import json
import pathlib
import re
import subprocess
import sys

import yaml
from prometheus_client.parser import text_string_to_metric_families



def failing(host, path, model, serial):
    """TolvexDriveFailing of one drive, as promtool expects it (no device: a replay has none; the key
    of its model and serial: the health fixture's drives give no world wide name)."""
    return {"exp_labels": {"severity": "critical", "instance": f"{host}:9100", "job": "node", "path": path,
                           "key": f"model_serial:{model} {serial}", "model": model, "serial": serial},
            "exp_annotations": {
                "summary": f"Drive {model} (serial {serial}, ) on {host}:9100 says it is failing",
                "description": f"The SMART overall-health verdict of {path} is FAILED: back its data up and"
                               " replace it. `tolvex --drive N --health` on the host names what failed."}}


# The alerts the program's own series of a capture must raise, by capture name, as promtool's
# exp_alerts entries under their alert name; every other alert must stay silent. health-failing:
# the SATA disk failing now and the NVMe drive with a critical warning fail; the disk that failed
# in the past passes today, and the one in standby was not read, which is no fault while it sleeps.
EXPECTED = {
    "health-failing": {
        "TolvexDriveFailing": [failing("health-failing", r"\\.\PHYSICALDRIVE1", "Failing Beta", "FB2"),
                               failing("health-failing", r"\\.\PHYSICALDRIVE3", "Warned Delta", "WD4")],
    },
}

# How long each host's series run, and when the alerts are looked at: the inventory is read at the
# start and stands (the stale inventory alert would fire after three hours).
MINUTES = 180
EVAL_TIMES = ["1m", "150m"]
PATH = re.compile(r"^\\\\\.\\PHYSICALDRIVE[0-9]+$")
DEVICE = re.compile(r"^(/dev/[a-z0-9]+)?$")


def samples(text):
    """(name, labels, value) of every sample of an exposition, read by the client's own parser."""
    return [(sample.name, dict(sample.labels), sample.value)
            for family in text_string_to_metric_families(text) for sample in family.samples]


def series_text(name, labels):
    """The series notation of promtool's input_series, escaped as a PromQL string is."""
    escape = lambda value: value.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    return name + "{" + ",".join(f'{key}="{escape(value)}"' for key, value in labels.items()) + "}"


def program_output(program, capture):
    run = subprocess.run([program, "--prometheus", "--replay", str(capture)], capture_output=True, text=True)
    # 1: a drive the capture has no answer for could not be opened; the inventory is whole all the same.
    if run.returncode not in (0, 1):
        sys.exit(f"{capture.name}: tolvex --prometheus ended with status {run.returncode}: {run.stderr}")
    return run.stdout


def captures(folder):
    return sorted(pathlib.Path(folder).glob("*.capture.json"))


def alert_names(rules):
    return [rule["alert"] for group in yaml.safe_load(pathlib.Path(rules).read_text())["groups"]
            for rule in group["rules"] if "alert" in rule]


def check_test(args):
    problems = []
    printed = []
    for capture in captures(args.fixtures):
        for name, labels, _ in samples(program_output(args.program, capture)):
            if name == "tolvex_drive_info":
                printed.append({key: value for key, value in labels.items() if key not in ("path", "device")})

    test = yaml.safe_load(pathlib.Path(args.test).read_text())
    infos = 0
    for group in test["tests"]:
        for entry in group.get("input_series", []):
            if not entry["series"].startswith("tolvex_drive_info{"):
                continue
            infos += 1
            ((name, labels, _),) = samples(entry["series"] + " 1\n")
            for scrape_label in ("instance", "job"):
                if labels.pop(scrape_label, None) is None:
                    problems.append(f"{group['name']}: {entry['series']} has no {scrape_label} label")
            if not PATH.match(labels.pop("path", "")):
                problems.append(f"{group['name']}: {entry['series']} has no path like the program's")
            if not DEVICE.match(labels.pop("device", "-")):
                problems.append(f"{group['name']}: {entry['series']} has no device like the program's")
            if labels not in printed:
                problems.append(f"{group['name']}: no capture's drive is {entry['series']}")
    if infos == 0:
        problems.append("the test has no tolvex_drive_info series")

    cases = {}
    for group in test["tests"]:
        for case in group.get("alert_rule_test", []):
            cases.setdefault(case["alertname"], set()).add(bool(case.get("exp_alerts")))
    for alert in alert_names(args.rules):
        for firing, what in ((True, "fires"), (False, "stays silent")):
            if firing not in cases.get(alert, set()):
                problems.append(f"no case where {alert} {what}")
    for alert in sorted(set(cases) - set(alert_names(args.rules))):
        problems.append(f"a case for {alert}, which the rules do not have")

    for problem in problems:
        print(f"FAIL: {problem}")
    print(f"check-test: {infos} drive info series, {len(cases)} alerts, {len(problems)} problems")
    return 1 if problems else 0


def program_test(args):
    alerts = alert_names(args.rules)
    tests = []
    for capture in captures(args.fixtures):
        host = capture.name.removesuffix(".capture.json")
        instance = {"instance": f"{host}:9100", "job": "node"}
        series = [{"series": series_text("up", instance), "values": f"1x{MINUTES}"}]
        for name, labels, value in samples(program_output(args.program, capture)):
            # The drives were read when the test starts.
            if name == "tolvex_inventory_timestamp_seconds":
                value = 0
            series.append({"series": series_text(name, {**labels, **instance}), "values": f"{float(value)!r}x{MINUTES}"})
        expected = EXPECTED.get(host, {})
        cases = [{"alertname": alert, "eval_time": time, "exp_alerts": expected.get(alert, [])}
                 for time in EVAL_TIMES for alert in alerts]
        tests.append({"name": f"tolvex --prometheus --replay {capture.name}", "interval": "1m",
                      "input_series": series, "alert_rule_test": cases})
    # JSON is YAML too, and needs no quoting rules of its own.
    json.dump({"rule_files": [str(pathlib.Path(args.rules).resolve())], "evaluation_interval": "1m",
               "tests": tests}, sys.stdout, indent=1)
    print()
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    check = commands.add_parser("check-test")
    check.add_argument("rules")
    check.add_argument("test")
    generate = commands.add_parser("program-test")
    generate.add_argument("rules")
    for command in (check, generate):
        command.add_argument("--program", required=True)
        command.add_argument("--fixtures", required=True)
    args = parser.parse_args()
    return check_test(args) if args.command == "check-test" else program_test(args)


if __name__ == "__main__":
    sys.exit(main())
