#!/usr/bin/env bash
# The Debian package as a user gets it: builds it (packaging/build-deb.sh) in BUILD_DIR, checks its
# files and its control fields, runs lintian, installs it with apt-get, runs the installed programs
# and reads the installed manual pages, enables the Prometheus timer and runs its service's command,
# upgrades and removes the package, then purges it and whatever the install brought along, so the
# machine holds the same packages as before and nothing of the package. Root only: anyone else
# skips (77).
#
#   packaging/deb.test.sh BUILD_DIR
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:?usage: deb.test.sh BUILD_DIR}

if [ "$(id -u)" != 0 ]; then
  echo "deb.test: installing a package needs root; skipped"
  exit 77
fi
if dpkg-query -W -f='${Status}' tolvex 2>/dev/null | grep -q 'install ok installed'; then
  echo "deb.test: a tolvex package is installed already; this test would replace it; skipped"
  exit 77
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}

work=$(mktemp -d /tmp/tolvex-deb.XXXXXX)
install_tried=no
# What the test itself puts outside $work (below: the collector's folder, when the machine has
# none, a file of its own in it, the timer's link), taken away again whatever the package left.
made_dir="" own_file="" own_link=""
remove_own() {
  [ -z "$own_link" ] || rm -f "$own_link"
  [ -z "$own_file" ] || rm -f "$own_file"
  [ -z "$made_dir" ] || rm -rf "$made_dir"
  made_dir="" own_file="" own_link=""
}
trap '[ $install_tried = no ] || clean_up; remove_own; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

deb=$(bash "$source_dir/packaging/build-deb.sh" "$build_dir" | tail -1)
echo "package: $deb"
version=$(dpkg-deb -f "$deb" Version)

# --- what the package holds
dpkg-deb -c "$deb" | tee "$work/contents" | sed 's/^/  /'
awk '{print $6}' "$work/contents" | sed 's|^\./|/|; s|/$||' | sed '/^$/d' >"$work/paths"
expected=(/usr/bin/tolvex /usr/bin/tolvex2 /usr/bin/tolvex2-pkexec
          /usr/share/applications/tolvex2.desktop /usr/share/icons/hicolor/scalable/apps/tolvex2.svg
          /usr/share/metainfo/org.tolvex.tolvex2.metainfo.xml
          /usr/share/polkit-1/actions/org.tolvex.tolvex2.policy
          /usr/share/bash-completion/completions/tolvex /usr/share/bash-completion/completions/tolvex2
          /usr/share/bash-completion/completions/tolvex2-pkexec
          /usr/lib/systemd/system/tolvex-prometheus.service /usr/lib/systemd/system/tolvex-prometheus.timer
          /usr/libexec/tolvex/tolvex-textfile /usr/share/tolvex/prometheus/tolvex-alerts.rules.yml
          /usr/share/doc/tolvex/copyright /usr/share/doc/tolvex/changelog.Debian.gz
          /usr/share/doc/tolvex/README.md /usr/share/doc/tolvex/docs/capture.md /usr/share/doc/tolvex/docs/fleet.md
          /usr/share/doc/tolvex/docs/terminal.md /usr/share/doc/tolvex/docs/tolvex.schema.json)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/tolvex2.png")
done
pages=()
for page in "$source_dir"/docs/man/*.[1-8]; do
  [ -f "$page" ] || continue
  name=$(basename "$page")
  pages+=("$name")
  expected+=("/usr/share/man/man${name##*.}/$name.gz")
done
# With the window's page, the launcher's name leads to it as well.
if [ -f "$source_dir/docs/man/tolvex2.1" ] && [ ! -f "$source_dir/docs/man/tolvex2-pkexec.1" ]; then
  pages+=(tolvex2-pkexec.1)
  expected+=(/usr/share/man/man1/tolvex2-pkexec.1.gz)
fi
for path in "${expected[@]}"; do
  check "holds $path" grep -qxF "$path" "$work/paths"
done
check "everything under /usr, nothing under /usr/local" \
  bash -c '! grep -v -e "^/usr$" -e "^/usr/" "$1" && ! grep -q "^/usr/local" "$1"' _ "$work/paths"
check "files belong to root" bash -c '! awk "\$2 != \"root/root\"" "$1" | grep -q .' _ "$work/contents"
check "programs are executable by all, writable by root alone" \
  bash -c '! awk "\$6 ~ /^\\.\\/usr\\/bin\\/./ && \$1 != \"-rwxr-xr-x\"" "$1" | grep -q .' _ "$work/contents"

mkdir "$work/files"
dpkg-deb -x "$deb" "$work/files"
for program in tolvex tolvex2; do
  check "$program is stripped" bash -c '! readelf -S "$1" | grep -qE "\.symtab|\.debug_"' _ "$work/files/usr/bin/$program"
  # Statically linked or not, a program loads at a random address: an ELF of type DYN.
  check "$program is position independent" bash -c 'readelf -h "$1" | grep -qE "^ *Type: *DYN "' _ "$work/files/usr/bin/$program"
done
check "the polkit action runs the installed window" \
  grep -qF '<annotate key="org.freedesktop.policykit.exec.path">/usr/bin/tolvex2</annotate>' \
  "$work/files/usr/share/polkit-1/actions/org.tolvex.tolvex2.policy"
check "the launcher starts the installed window" \
  grep -qxF "program='/usr/bin/tolvex2'" "$work/files/usr/bin/tolvex2-pkexec"
check "the icon sizes are the sizes their folders name" bash -c '
  for png in "$1"/usr/share/icons/hicolor/*/apps/tolvex2.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    file "$png" | grep -q "PNG image data, ${size%x*} x ${size#*x}," || { echo "  $png is not $size"; exit 1; }
  done' _ "$work/files"
check "the AppStream metadata is valid" appstreamcli validate --no-net "$work/files/usr/share/metainfo/org.tolvex.tolvex2.metainfo.xml"
check "the manual pages name the installed documentation, which the package holds" bash -c '
  for doc in capture.md tolvex.schema.json terminal.md fleet.md; do
    zcat "$1/usr/share/man/man1/tolvex.1.gz" | grep -qF "/usr/share/doc/tolvex/docs/$doc" || { echo "  tolvex.1 names no $doc"; exit 1; }
  done
  ! zcat "$1/usr/share/man/man1/tolvex.1.gz" | grep -q "source tree"' _ "$work/files"
check "the service runs the installed writer, which runs the installed tolvex" bash -c '
  grep -qxF "ExecStart=/usr/libexec/tolvex/tolvex-textfile /var/lib/prometheus/node-exporter" "$1/usr/lib/systemd/system/tolvex-prometheus.service" &&
  grep -qxF "tolvex=\${TOLVEX:-/usr/bin/tolvex}" "$1/usr/libexec/tolvex/tolvex-textfile"' _ "$work/files"
# The licence paragraph of the copyright file is LICENSE's text, in the control-file folding.
awk '/^License: Expat$/ {n++; next} n == 2 && /^ / {sub(/^ /, ""); if ($0 == ".") $0 = ""; print}' \
  "$work/files/usr/share/doc/tolvex/copyright" >"$work/licence"
check "the copyright file is in Debian's format and names the MIT (Expat) licence" bash -c '
  head -1 "$1" | grep -q "^Format: .*/copyright-format/1.0/$" &&
  grep -qx "Copyright: 2026 The Drive Tolvex Utility developers" "$1" &&
  sed -n "/^Permission/,\$p" "$3" | cmp -s - "$2"' _ \
  "$work/files/usr/share/doc/tolvex/copyright" "$work/licence" "$source_dir/LICENSE"

# --- control fields
dpkg-deb -I "$deb" | sed 's/^/  /'
field() { dpkg-deb -f "$deb" "$1"; }
check "package name" test "$(field Package)" = tolvex
check "version $version is the project's, with the changelog's entry on top" bash -c '
  test "$1" = "$(sed -n "s/^project(DriveTolvexUtility VERSION \([0-9.]*\).*/\1/p" "$2/CMakeLists.txt")-1" &&
  test "$1" = "$(dpkg-parsechangelog -l "$2/packaging/changelog" -S Version)" &&
  test "$(zcat "$3" | head -1)" = "$(head -1 "$2/packaging/changelog")"' _ \
  "$version" "$source_dir" "$work/files/usr/share/doc/tolvex/changelog.Debian.gz"
check "architecture of this machine" test "$(field Architecture)" = "$(dpkg --print-architecture)"
check "recommends pkexec" bash -c 'grep -qw pkexec <<<"$1"' _ "$(field Recommends)"
# Every library a program loads must come from a package the package depends on.
depends=$(field Depends)
owner_of() { # the package of a library file; dpkg knows some by their /usr path, some by /lib
  local path
  [ -n "$1" ] || return 1
  for path in "$1" "$(realpath "$1")" "/usr$1" "${1#/usr}"; do
    dpkg -S "$path" 2>/dev/null | head -1 | cut -d: -f1 && return
  done
}
# The names the dependency list allows, one a line: "a (>= 1), b | c" gives a, b and c.
tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/^ *//; s/ *$//; /^$/d' >"$work/depends"
for program in tolvex tolvex2; do
  for lib in $(readelf -d "$work/files/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    # "libc.so.6 => /lib/.../libc.so.6 (...)", or the loader's own line, "/lib64/ld-linux-x86-64.so.2 (...)".
    path=$(ldd "$work/files/usr/bin/$program" |
           awk -v l="$lib" '$1 == l && $2 == "=>" {print $3; exit} substr($1, length($1) - length(l)) == "/" l {print $1; exit}')
    owner=$(owner_of "$path") || owner=
    check "$program loads $lib from ${owner:-no package}, a dependency" \
      grep -qxF "${owner:-?}" "$work/depends"
  done
done

# --- lintian: errors fail, warnings are shown
if lintian --fail-on error "$deb" >"$work/lintian" 2>&1; then
  echo "ok: lintian reports no errors"
else
  fail "lintian reports errors"
fi
sed 's/^/  lintian: /' "$work/lintian"

# --- install, use, remove
installed() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}:${Architecture}\n' | awk '$1 ~ /^.i/ {print $2}' | sort; }
installed >"$work/before"
# Which of the package's paths the machine has already: after the purge, none of the others may be left.
while read -r path; do [ -e "$path" ] || [ -L "$path" ] || echo "$path"; done <"$work/paths" >"$work/new-paths"
clean_up() {
  # "return 0": a bare return in a function the EXIT trap calls returns the status of the command
  # the script ended with, and set -e would then end the trap before it removes $work.
  [ $install_tried = cleaned ] && return 0
  install_tried=cleaned
  [ -f "$work/with" ] || installed >"$work/with"
  # The package and anything apt-get installed with it. A package removed already (the test
  # removes tolvex before it purges) is in no archive apt-get knows: dpkg purges what is left of it.
  mapfile -t added < <(comm -13 "$work/before" "$work/with")
  local package still=() removed=()
  for package in "${added[@]}"; do
    if dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^.i'; then
      still+=("$package")
    else
      removed+=("$package")
    fi
  done
  if [ ${#still[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=300 "${still[@]}" >"$work/purge.log" 2>&1 ||
      { cat "$work/purge.log"; fail "apt-get purge ${still[*]}"; }
  fi
  if [ ${#removed[@]} -gt 0 ]; then
    dpkg --purge "${removed[@]}" >"$work/dpkg-purge.log" 2>&1 ||
      { cat "$work/dpkg-purge.log"; fail "dpkg --purge ${removed[*]}"; }
  fi
}
install_tried=yes
if DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 \
     "$(realpath "$deb")" >"$work/install.log" 2>&1; then
  # What the install added, noted at once: a later install by someone else is not ours to purge.
  installed >"$work/with"
  echo "ok: apt-get install $deb"
else
  cat "$work/install.log"
  fail "apt-get install"
  exit 1
fi

check "installed tolvex --version names ${version%-*}" bash -c 'out=$(/usr/bin/tolvex --version) && echo "  $out" && test "$out" = "tolvex ${1%-*}"' _ "$version"
check "bash completes the installed tolvex's options through bash-completion's folder" bash -c '
  source /usr/share/bash-completion/completions/tolvex &&
  COMP_WORDS=(tolvex --prom) COMP_CWORD=1 && _tolvex && test "${COMPREPLY[*]}" = --prometheus'
# bash-completion finds a command's completion by the command's name.
for name in tolvex2 tolvex2-pkexec; do
  check "bash completes the installed $name's options through bash-completion's folder" bash -c '
    source "/usr/share/bash-completion/completions/$1" &&
    COMP_WORDS=("$1" --rep) COMP_CWORD=1 && "$(complete -p "$1" | awk "{print \$3}")" && test "${COMPREPLY[*]}" = --replay' _ "$name"
done
# The units as systemd reads them, with the programs they name in place; the package enables neither.
if command -v systemd-analyze >/dev/null; then
  check "systemd-analyze verify accepts the service and the timer" bash -c '
    systemd-analyze verify /usr/lib/systemd/system/tolvex-prometheus.service /usr/lib/systemd/system/tolvex-prometheus.timer >"$1" 2>&1 ||
      { sed "s/^/    /" "$1"; exit 1; }' _ "$work/verify.log"
  check "systemd rates the installed service's exposure at 3.0 or lower" \
    sh "$source_dir/frontends/terminal/fleet/service_security.test.sh" /usr/lib/systemd/system/tolvex-prometheus.service 30
else
  echo "note: no systemd-analyze; the units are not verified"
fi
check "the timer is not enabled by the install" test ! -e /etc/systemd/system/timers.target.wants/tolvex-prometheus.timer
check "the installed writer puts a whole inventory into the collector's folder" bash -c '
  mkdir "$1/textfile" && /usr/libexec/tolvex/tolvex-textfile "$1/textfile" --replay "$2" &&
  test "$(ls -A "$1/textfile")" = tolvex.prom && grep -q "^tolvex_inventory_complete 1$" "$1/textfile/tolvex.prom"' _ \
  "$work" "$source_dir/backends/capture/fixtures/wide.capture.json"
if command -v promtool >/dev/null; then
  check "promtool takes the installed alerting rules" bash -c '
    promtool check rules /usr/share/tolvex/prometheus/tolvex-alerts.rules.yml >"$1" 2>&1 || { sed "s/^/    /" "$1"; exit 1; }' _ "$work/promtool.log"
else
  echo "note: no promtool; the installed alerting rules are not checked"
fi
check "tolvex is found on the PATH" test "$(command -v tolvex)" = /usr/bin/tolvex
# The window on the offscreen platform: it starts, finds its libraries and plug-ins and stays up
# (waiting for its user) until it is stopped.
check "the installed window starts and stays up" bash -c '
  QT_QPA_PLATFORM=offscreen timeout 5 /usr/bin/tolvex2-pkexec >"$1" 2>&1; status=$?
  [ $status = 124 ] || { echo "  tolvex2 ended with $status:"; sed "s/^/    /" "$1"; exit 1; }' _ "$work/tolvex2.log"

# Some minimal images keep dpkg from unpacking manual pages at all; there, man cannot find them.
if grep -rqs '^path-exclude=/usr/share/man/' /etc/dpkg/dpkg.cfg.d; then
  echo "note: dpkg on this machine leaves out manual pages (/etc/dpkg/dpkg.cfg.d); man is not tried"
else
  for page in "${pages[@]}"; do
    file=/usr/share/man/man${page##*.}/$page.gz
    check "man -l $file renders without warnings and names ${page%.*}" bash -c '
      LC_ALL=C MANWIDTH=80 man --warnings=w -l "$1" >"$2.l" 2>"$2.err" && [ ! -s "$2.err" ] && grep -q "^NAME" "$2.l" &&
        grep -qw -- "${3%.*}" "$2.l" ||
        { sed "s/^/    /" "$2.err"; exit 1; }' _ "$file" "$work/man-$page" "$page"
    check "man ${page%.*} shows the same page" bash -c '
      LC_ALL=C MANWIDTH=80 man "${1##*.}" "${1%.*}" 2>/dev/null | cmp -s - "$2.l"' _ "$page" "$work/man-$page"
  done
fi

# --- the Prometheus inventory in use, then the package removed. The timer is enabled as fleet.md
# says (systemctl enable works without a running systemd too; without systemctl, the link it
# makes is made by hand) and the service's command runs once. An upgrade keeps the timer enabled;
# a removal disables it and deletes the inventory; the purge below leaves nothing of the package.
# The folder is the node exporter's: it stays, with what else it holds.
units=/usr/lib/systemd/system
wants=/etc/systemd/system/timers.target.wants/tolvex-prometheus.timer
exec_start=$(sed -n 's/^ExecStart=//p' "$units/tolvex-prometheus.service")
textfile_dir=${exec_start##* }
inventory=$textfile_dir/tolvex.prom
dir=$textfile_dir
while [ ! -e "$dir" ]; do made_dir=$dir; dir=$(dirname "$dir"); done
mkdir -p "$textfile_dir"
own_file=$textfile_dir/other.prom own_link=$wants
echo 'other_metric 1' >"$own_file"
if command -v systemctl >/dev/null && systemctl enable tolvex-prometheus.timer >"$work/enable.log" 2>&1; then
  echo "note: the timer enabled with systemctl enable"
else
  echo "note: no systemctl here that enables units: the timer's link made by hand"
  mkdir -p "$(dirname "$wants")" && ln -sf "$units/tolvex-prometheus.timer" "$wants"
fi
check "the timer is enabled: $wants" test -L "$wants"
# Status 1 (a drive that could not be listed or opened) still writes an inventory.
check "the service's command ($exec_start) writes $inventory" bash -c '$1; [ $? -le 1 ] && [ -s "$2" ]' _ "$exec_start" "$inventory"
: >"$textfile_dir/.tolvex.prom.AbC123"  # the temporary file of a run that was cut short
if DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >"$work/upgrade.log" 2>&1; then
  check "an upgrade keeps the timer enabled" test -L "$wants"
  check "an upgrade keeps the inventory" test -s "$inventory"
else
  cat "$work/upgrade.log"
  fail "dpkg -i $deb over itself"
fi
if DEBIAN_FRONTEND=noninteractive apt-get remove -y -q -o DPkg::Lock::Timeout=300 tolvex >"$work/remove.log" 2>&1; then
  check "removed: the timer is disabled" test ! -L "$wants"
  check "removed: the inventory is deleted, with the temporary file" \
    bash -c '[ ! -e "$1/tolvex.prom" ] && [ ! -e "$1/.tolvex.prom.AbC123" ]' _ "$textfile_dir"
  check "removed: the folder keeps the other files" test -s "$textfile_dir/other.prom"
else
  cat "$work/remove.log"
  fail "apt-get remove tolvex"
fi
# The maintainer scripts, kept to run them again after the purge.
dpkg-deb -e "$deb" "$work/control"

clean_up
installed >"$work/after"
check "purged: the machine holds the packages it held before" cmp -s "$work/before" "$work/after"
check "purged: dpkg keeps no record of tolvex" bash -c '! dpkg-query -W -f="\${db:Status-Abbrev}" tolvex 2>/dev/null | grep -q "^[^u]"'
check "purged: no file of the package is left" bash -c 'for f in "$@"; do [ -e "$f" ] && { echo "  left: $f"; exit 1; }; done; exit 0' _ "${expected[@]}"
check "purged: no path the package brought is left, folders included" bash -c '
  while read -r path; do if [ -e "$path" ] || [ -L "$path" ]; then echo "  left: $path"; exit 1; fi; done <"$1"' _ "$work/new-paths"
check "purged: no inventory and no link enabling the units" bash -c '
  for f in "$1" "$2" /etc/systemd/system/*.wants/tolvex-prometheus.* /var/lib/systemd/deb-systemd-helper-enabled/*tolvex*; do
    if [ -e "$f" ] || [ -L "$f" ]; then echo "  left: $f"; exit 1; fi
  done' _ "$inventory" "$wants"
check "purged: the folder keeps the other files" test -s "$textfile_dir/other.prom"
# Again, as dpkg may run them (an interrupted purge), on a machine where systemd does not run.
for run in "prerm remove" "postrm remove" "postrm purge"; do
  read -r script action <<<"$run"
  check "$run, run again, succeeds" \
    env DPKG_MAINTSCRIPT_PACKAGE=tolvex DPKG_MAINTSCRIPT_NAME="$script" sh "$work/control/$script" "$action"
done
remove_own

echo "deb.test: $failures failures"
[ $failures = 0 ]
