#!/bin/sh
# The alerting rules in a real Prometheus: Debian's node exporter reads a textfile folder of the
# test's own, which holds the inventory the writer (tolvex-textfile) makes of a replayed capture
# and the health series of a failing drive; Prometheus scrapes it every second and evaluates the
# rules every second, and the test waits until TolvexDriveFailing fires through the HTTP API, with
# the drive's identity joined from tolvex_drive_info. Both servers listen on the loopback only, on
# free ports, with folders in a temporary folder; neither touches a system service's ports or data.
# Without the programs, skipped (77).
#
#   alerts_end_to_end.test.sh RULES WRITER TOLVEX CAPTURE DRIVE
set -u
rules=$1 writer=$2 tolvex=$3 capture=$4 drive=$5
prometheus=${PROMETHEUS:-prometheus}
node_exporter=${NODE_EXPORTER:-prometheus-node-exporter}
for program in "$prometheus" "$node_exporter" python3; do
  command -v "$program" >/dev/null || { echo "alerts_end_to_end: no $program (Debian's prometheus, prometheus-node-exporter); skipped"; exit 77; }
done

work=$(mktemp -d /tmp/tolvex-alerts.XXXXXX)
pids=
stop() {
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  for pid in $pids; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 1' INT TERM HUP
started=$(date +%s)

# Two ports the system hands out as free, released just before the servers take them.
set -- $(python3 -c '
import socket
sockets = [socket.socket() for _ in range(2)]
for s in sockets:
    s.bind(("127.0.0.1", 0))
print(*[s.getsockname()[1] for s in sockets])')
exporter_port=$1 prometheus_port=$2

textfile=$work/textfile
mkdir "$textfile"
# The inventory as the service writes it: the writer on the capture's drive.
TOLVEX=$tolvex sh "$writer" "$textfile" --replay "$capture" --drive "$drive" || { echo "FAIL: the writer ended with status $?"; exit 1; }
path=$(sed -n 's/^tolvex_drive_info{path="\([^"]*\)".*/\1/p' "$textfile/tolvex.prom")
model=$(sed -n 's/^tolvex_drive_info{.*,model="\([^"]*\)".*/\1/p' "$textfile/tolvex.prom")
serial=$(sed -n 's/^tolvex_drive_info{.*,serial="\([^"]*\)".*/\1/p' "$textfile/tolvex.prom")
[ -n "$path" ] && [ -n "$model" ] && [ -n "$serial" ] || { cat "$textfile/tolvex.prom"; echo "FAIL: no drive with a model and serial in the inventory"; exit 1; }

# The health of the same drive, failing: written here by hand in the names the program is to print
# (docs/fleet.md) until it prints them; then this file gives way to the program's own --health
# output of a capture of a failing drive.
cat >"$textfile/tolvex-health.prom" <<EOF
# HELP tolvex_drive_power_state The power state the drive reported before its health was read; 1 for the state read.
# TYPE tolvex_drive_power_state gauge
tolvex_drive_power_state{path="$path",state="active"} 1
tolvex_drive_power_state{path="$path",state="idle"} 0
tolvex_drive_power_state{path="$path",state="standby"} 0
tolvex_drive_power_state{path="$path",state="sleep"} 0
tolvex_drive_power_state{path="$path",state="unknown"} 0
# HELP tolvex_drive_health_read 1 when the drive's health was read in this run.
# TYPE tolvex_drive_health_read gauge
tolvex_drive_health_read{path="$path"} 1
# HELP tolvex_drive_healthy 1 when the drive's overall health verdict is PASSED, 0 when FAILED.
# TYPE tolvex_drive_healthy gauge
tolvex_drive_healthy{path="$path"} 0
# HELP tolvex_drive_temperature_celsius The drive's temperature.
# TYPE tolvex_drive_temperature_celsius gauge
tolvex_drive_temperature_celsius{path="$path"} 41
# HELP tolvex_drive_smart_attribute_raw The raw value of a SMART attribute.
# TYPE tolvex_drive_smart_attribute_raw gauge
tolvex_drive_smart_attribute_raw{path="$path",id="5",name="Reallocated_Sector_Ct"} 2048
tolvex_drive_smart_attribute_raw{path="$path",id="197",name="Current_Pending_Sector"} 16
EOF

"$node_exporter" --web.listen-address="127.0.0.1:$exporter_port" --collector.disable-defaults \
  --collector.textfile --collector.textfile.directory="$textfile" >"$work/node-exporter.log" 2>&1 &
pids="$pids $!"
cat >"$work/prometheus.yml" <<EOF
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - $rules
scrape_configs:
  - job_name: node
    static_configs:
      - targets: ['127.0.0.1:$exporter_port']
EOF
"$prometheus" --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/data" \
  --web.listen-address="127.0.0.1:$prometheus_port" >"$work/prometheus.log" 2>&1 &
pids="$pids $!"

# Until the alert fires (or 20 seconds pass): what fires, the drive's labels and the scrape.
python3 - "$prometheus_port" "$exporter_port" "$path" "$model" "$serial" <<'EOF'
import json, sys, time, urllib.parse, urllib.request
port, exporter_port, path, model, serial = sys.argv[1:]
base = f"http://127.0.0.1:{port}/api/v1/"
def get(what):
    with urllib.request.urlopen(base + what, timeout=2) as answer:
        return json.load(answer)["data"]
deadline = time.monotonic() + 20
firing = []
while time.monotonic() < deadline:
    try:
        firing = [a for a in get("alerts")["alerts"] if a["state"] == "firing"]
    except OSError:
        pass
    if any(a["labels"]["alertname"] == "TolvexDriveFailing" for a in firing):
        break
    time.sleep(0.25)
failures = 0
def check(condition, what):
    global failures
    print(("ok: " if condition else "FAIL: ") + what)
    failures += not condition
try:
    scrape_error = get("query?" + urllib.parse.urlencode({"query": "node_textfile_scrape_error"}))["result"]
    check([r["value"][1] for r in scrape_error] == ["0"], "node exporter read both files (node_textfile_scrape_error 0)")
except OSError as error:
    check(False, f"Prometheus answers its query API ({error})")
names = sorted(a["labels"]["alertname"] for a in firing)
check(names == ["TolvexDriveFailing"], f"TolvexDriveFailing fires, and nothing else: {names}")
for alert in firing:
    if alert["labels"]["alertname"] != "TolvexDriveFailing":
        continue
    labels = alert["labels"]
    want = {"path": path, "model": model, "serial": serial, "instance": f"127.0.0.1:{exporter_port}", "severity": "critical"}
    # The textfile holds the path escaped as the format wants it.
    want["path"] = want["path"].replace("\\\\", "\\")
    check(all(labels.get(k) == v for k, v in want.items()), f"with the drive's labels: {json.dumps(labels)}")
    check(model in alert["annotations"]["summary"] and serial in alert["annotations"]["summary"],
          f"the summary names the drive: {alert['annotations']['summary']}")
sys.exit(1 if failures else 0)
EOF
status=$?
if [ $status != 0 ]; then
  for log in node-exporter prometheus; do sed "s/^/  $log: /" "$work/$log.log" | tail -20; done
fi
echo "alerts_end_to_end: $(($(date +%s) - started)) s in all"
exit $status
