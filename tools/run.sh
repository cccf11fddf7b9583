#!/usr/bin/env bash
# The main job: installs what the build needs, builds the program and runs it on this machine's
# drives. With a display it opens the window; without one it prints every drive's report.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/deps.sh"
cd "$here/.."
cmake --preset default -DTOLVEX_CORE_ONLY=OFF >/dev/null
cmake --build --preset default
bin=build/default
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/frontends/qt/tolvex2" ]; then
  exec "$bin/frontends/qt/tolvex2"
elif [ -x "$bin/frontends/terminal/tolvex" ]; then
  exec "$bin/frontends/terminal/tolvex" --all
else
  echo "run: no front end was built (see the README for what each needs)" >&2
  exit 1
fi
