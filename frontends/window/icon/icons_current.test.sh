#!/usr/bin/env bash
# The committed icon files are what make_icon.sh draws from tolvex.svg today. Skips (77) without
# its tools (tools/deps.sh docs installs them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for tool in rsvg-convert icotool; do
  command -v $tool >/dev/null || { echo "icons_current: no $tool; skipped"; exit 77; }
done
out=$(mktemp -d /tmp/tolvex-icons.XXXXXX)
trap 'rm -rf "$out"' EXIT
bash "$here/make_icon.sh" "$out"
diff -r <(cd "$out" && find . -type f | sort) <(cd "$here" && find hicolor tolvex.png tolvex.ico -type f | sed 's|^|./|' | sort)
for file in $(cd "$out" && find . -type f); do
  cmp "$out/$file" "$here/$file" || { echo "icons_current: $file differs from what tolvex.svg draws: run make_icon.sh"; exit 1; }
done
echo "icons_current: $(cd "$out" && find . -type f | wc -l) files as tolvex.svg draws them"
