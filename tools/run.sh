#!/usr/bin/env bash
# The main job: installs what building and running the program needs (tools/deps.sh run), builds
# the programs without the tests and runs them on this machine's drives. With a display it opens
# the window; without one it prints every drive's report.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/deps.sh" run
cd "$here/.."
# A build of its own: the tests' libraries are not part of this profile.
bin=build/run
cmake --preset default -B "$bin" -DTOLVEX_CORE_ONLY=OFF -DTOLVEX_BUILD_TESTS=OFF -DTOLVEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$bin"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$bin/frontends/qt/tolvex2" ]; then
  exec "$bin/frontends/qt/tolvex2"
elif [ -x "$bin/frontends/terminal/tolvex" ]; then
  exec "$bin/frontends/terminal/tolvex" --all
else
  echo "run: no front end was built (see the README for what each needs)" >&2
  exit 1
fi
