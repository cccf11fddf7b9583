#!/usr/bin/env bash
# The Ansible commands of docs/fleet.md as written there, run on this machine alone (a local
# connection) with a `tolvex` that replays a capture: the ad-hoc line, the jq summary and the
# playbook bring back each drive's document. Skips (77) without ansible and jq.
#
#   fleet_doc.test.sh FLEET_MD TOLVEX CAPTURE
set -uo pipefail
doc=$1 tolvex=$2 capture=$3
for tool in ansible ansible-playbook jq; do
  command -v $tool >/dev/null || { echo "fleet_doc: no $tool; skipped"; exit 77; }
done
failures=0
check() { # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
work=$(mktemp -d /tmp/tolvex-fleet-doc.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir bin
printf '#!/bin/sh\nexec "%s" "$@" --replay "%s"\n' "$tolvex" "$capture" >bin/tolvex
chmod +x bin/tolvex
export PATH=$work/bin:$PATH ANSIBLE_LOCAL_TEMP=$work/ansible-tmp ANSIBLE_HOME=$work/ansible-home
echo "localhost ansible_connection=local ansible_python_interpreter=$(command -v python3)" >hosts
# The blocks of the page: the first sh block's line, the loop after it, the playbook.
block() { awk -v want="$1" -v n="$2" '$0 == "```" want {i++; if (i == n) {on=1; next}} on && $0 == "```" {exit} on' "$doc"; }
expected=$("$tolvex" --all --json --replay "$capture" | jq -c '[.drives[].path]')

adhoc=$(block sh 1)
check "the ad-hoc line is one ansible command" bash -c '[[ $1 == "ansible all "* && $1 != *$'\''\n'\''* ]]' _ "$adhoc"
bash -c "${adhoc/ansible all /ansible all -i hosts }" >adhoc.log 2>&1
check "it keeps the host's document in drives/localhost" bash -c \
  'test "$(jq -c ".stdout | fromjson | [.drives[].path]" drives/localhost)" = "$1"' _ "$expected"
check "the summary prints one line per drive" bash -c \
  'test "$(bash -c "$1" | wc -l)" = "$(jq length <<<"$2")"' _ "$(block sh 2)" "$expected"

block yaml 1 >drives.yml
rm -rf drives && mkdir drives
check "the playbook runs" bash -c 'ansible-playbook -i hosts drives.yml >playbook.log 2>&1 || { sed "s/^/  /" playbook.log; exit 1; }'
check "and keeps the document whole in drives/localhost.json" bash -c \
  'test "$(jq -c "[.drives[].path]" drives/localhost.json)" = "$1"' _ "$expected"
query=$(block sh 3 | sed -n 's/^jq /jq /p')
sata=$("$tolvex" --all --json --replay "$capture" |
       jq -r '.drives[] | select(.report.probes.ata.fields.model.text == "TOLVEX SATA Delta") | .path')
check "the capture has the page's SATA disk" test -n "$sata"
check "the jq query of the page finds it" bash -c 'test "$(bash -c "$1")" = "$2"' _ "$query" "$sata"
echo "fleet_doc.test: $failures failures"
[ $failures = 0 ]
