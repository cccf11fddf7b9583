#!/bin/sh
# The alerting rules in a real Prometheus: Debian's node exporter reads a textfile folder of the
# test's own, which holds the inventory and the health the writer (tolvex-textfile) makes of a
# replayed capture of failing drives (backends/capture/fixtures/health-failing, recorded by the
# program); Prometheus scrapes it every second and evaluates the rules every second, and the test
# waits until TolvexDriveFailing fires through the HTTP API for each drive whose
# tolvex_drive_healthy is 0 in that file, and for no other, with the drive's identity joined from
# tolvex_drive_info. Both servers listen on the loopback only, on free ports, with folders in a
# temporary folder; neither touches a system service's ports or data. Without the programs,
# skipped (77).
#
#   alerts_end_to_end.test.sh RULES WRITER TOLVEX CAPTURE [TOLVEX-OPTION...]
set -u
rules=$1 writer=$2 tolvex=$3 capture=$4
shift 4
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
ports=$(python3 -c '
import socket
sockets = [socket.socket() for _ in range(2)]
for s in sockets:
    s.bind(("127.0.0.1", 0))
print(*[s.getsockname()[1] for s in sockets])')
# (Not through set --: the positional parameters are the program's options.)
exporter_port=${ports% *} prometheus_port=${ports#* }

textfile=$work/textfile
mkdir "$textfile"
# The inventory and the health as the service writes them: the writer on the capture's drives.
TOLVEX=$tolvex sh "$writer" "$textfile" --replay "$capture" "$@" || { echo "FAIL: the writer ended with status $?"; exit 1; }
grep -q '^tolvex_drive_healthy{.*} 0$' "$textfile/tolvex.prom" ||
  { cat "$textfile/tolvex.prom"; echo "FAIL: no failing drive in the inventory"; exit 1; }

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

# Until the alert fires for every failing drive (or 20 seconds pass): what fires, the drives'
# labels and the scrape.
python3 - "$prometheus_port" "$exporter_port" "$textfile/tolvex.prom" <<'EOF'
import json, re, sys, time, urllib.parse, urllib.request
port, exporter_port, textfile = sys.argv[1:]
base = f"http://127.0.0.1:{port}/api/v1/"
def get(what):
    with urllib.request.urlopen(base + what, timeout=2) as answer:
        return json.load(answer)["data"]
# The failing drives as the file says: tolvex_drive_healthy 0, their identity from tolvex_drive_info.
def labels_of(text):
    unescape = lambda value: re.sub(r'\\(.)', lambda m: "\n" if m.group(1) == "n" else m.group(1), value)
    return {key: unescape(value) for key, value in re.findall(r'(\w+)="((?:[^"\\]|\\.)*)"', text)}
info, failing = {}, set()
for line in open(textfile, encoding="utf-8"):
    found = re.match(r"^(tolvex_drive_info|tolvex_drive_healthy)\{(.*)\} (\S+)$", line.rstrip("\n"))
    if not found:
        continue
    labels = labels_of(found.group(2))
    if found.group(1) == "tolvex_drive_info":
        info[labels["path"]] = (labels["model"], labels["serial"])
    elif float(found.group(3)) == 0:
        failing.add(labels["path"])
want = {(path, *info[path]) for path in failing}
def fired(alerts):
    return {(a["labels"].get("path"), a["labels"].get("model"), a["labels"].get("serial"))
            for a in alerts if a["labels"]["alertname"] == "TolvexDriveFailing"}
deadline = time.monotonic() + 20
firing = []
while time.monotonic() < deadline:
    try:
        firing = [a for a in get("alerts")["alerts"] if a["state"] == "firing"]
    except OSError:
        pass
    if fired(firing) >= want:
        break
    time.sleep(0.25)
failures = 0
def check(condition, what):
    global failures
    print(("ok: " if condition else "FAIL: ") + what)
    failures += not condition
try:
    scrape_error = get("query?" + urllib.parse.urlencode({"query": "node_textfile_scrape_error"}))["result"]
    check([r["value"][1] for r in scrape_error] == ["0"], "node exporter read the file (node_textfile_scrape_error 0)")
except OSError as error:
    check(False, f"Prometheus answers its query API ({error})")
names = sorted({a["labels"]["alertname"] for a in firing})
check(names == ["TolvexDriveFailing"], f"TolvexDriveFailing fires, and nothing else: {names}")
check(fired(firing) == want, f"for each failing drive and no other: {sorted(fired(firing))}, the file's {sorted(want)}")
for alert in firing:
    if alert["labels"]["alertname"] != "TolvexDriveFailing":
        continue
    labels = alert["labels"]
    check(labels.get("instance") == f"127.0.0.1:{exporter_port}" and labels.get("severity") == "critical",
          f"with the scrape's instance and the rule's severity: {json.dumps(labels)}")
    check(labels["model"] in alert["annotations"]["summary"] and labels["serial"] in alert["annotations"]["summary"],
          f"the summary names the drive: {alert['annotations']['summary']}")
sys.exit(1 if failures else 0)
EOF
status=$?
if [ $status != 0 ]; then
  for log in node-exporter prometheus; do sed "s/^/  $log: /" "$work/$log.log" | tail -20; done
fi
echo "alerts_end_to_end: $(($(date +%s) - started)) s in all"
exit $status
