#!/usr/bin/env bash
# Builds everything and runs every test: each script in tools/test.d in order. Run as root on
# Debian 12; it first installs what the tests need (the "test" profile of tools/deps.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/deps.sh" test
cd "$here/.."
status=0
for step in "$here"/test.d/*.sh; do
  echo "=== $(basename "$step")"
  bash "$step" || status=1
done
exit $status
