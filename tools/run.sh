#!/usr/bin/env bash
# The main job: installs what the build needs, builds the program and runs it on this machine's
# drives. With a display it opens the window; without one it prints every drive's report.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/deps.sh"
cd "$here/.."
cmake --preset default >/dev/null
cmake --build --preset default
bin=build/default
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/ui/qt/tolvex2" ]; then
  exec "$bin/ui/qt/tolvex2"
elif [ -x "$bin/cli/tolvex" ]; then
  exec "$bin/cli/tolvex" --all
else
  # No front end built on this platform: run the benchmark of the core on scripted drives.
  exec "$bin/bench/tolvex_bench"
fi
