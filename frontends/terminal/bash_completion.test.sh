#!/usr/bin/env bash
# The generated bash completion, sourced in bash as bash-completion loads it: option names after a
# dash (every option --help lists, none else), file names after --capture and --replay, after
# --drive the numbers and device nodes of the drives the program lists (from the line's --replay,
# and nothing else of the line), and the same for the window tolvex2 and its launcher.
#
#   bash_completion.test.sh COMPLETION_FILE TOLVEX CAPTURE [TOLVEX2]
#
# CAPTURE: a capture of Linux drives (backends/capture/fixtures/wide.capture.json). Without
# TOLVEX2 (no window built) the window's options are not compared with its --help.
set -uo pipefail
usage="usage: bash_completion.test.sh COMPLETION_FILE TOLVEX CAPTURE [TOLVEX2]"
completion=$(realpath "${1:?$usage}")
program=$(realpath "${2:?$usage}")
capture=$(realpath "${3:?$usage}")
window=${4:+$(realpath "$4")}
failures=0
check() { # check DESCRIPTION EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1"; else printf 'FAIL: %s\n  expected: %s\n  got:      %s\n' "$1" "$2" "$3"; failures=$((failures + 1)); fi
}
# shellcheck source=/dev/null
source "$completion"
# The completions for a command line given word by word, the last word the one being typed (bash
# gives "--drive=5" as three words, "--drive", "=" and "5"), through the function registered for
# its command, one a line, sorted.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  local function
  # As bash finds it: by the command word, else by its last part (a path's program name).
  function=$({ complete -p "$1" || complete -p "${1##*/}"; } 2>/dev/null | sed -n 's/^complete -F \([^ ]*\) .*/\1/p')
  [ -n "$function" ] || { echo "(no completion for $1)"; return; }
  "$function"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}
# The same for a line of blank-separated words; a blank at the end starts a new word.
complete_line() {
  local words
  read -ra words <<<"$1"
  [[ $1 == *' ' ]] && words+=('')
  complete_words "${words[@]}"
}
options_of_help() { # "  -d, --drive N ...", "      --capture FILE ...": the option names, sorted
  sed -n '/^Options:/,/^$/p' | grep -oE '^ +(-[A-Za-z], )?--[a-z-]+' | tr ',' '\n' | tr -d ' ' | sort
}
joined() { tr '\n' ' ' | sed 's/ $//'; }

check "registered for tolvex" "complete -F _tolvex tolvex" "$(complete -p tolvex)"
help_options=$("$program" --help | options_of_help)
check "after a dash: every option of --help" "$help_options" "$(complete_line 'tolvex -')"
check "a prefix completes to its option" "--prometheus" "$(complete_line 'tolvex --all --pro')"
check "short options" "$(grep -vx -- '--.*' <<<"$help_options")" "$(complete_line 'tolvex -' | grep -vx -- '--.*')"
check "the short options include -d and -V" "-V -d" "$(complete_line 'tolvex -' | grep -x -e -d -e -V | joined)"

work=$(mktemp -d /tmp/tolvex-completion.XXXXXX)
trap 'rm -rf "$work"' EXIT
touch "$work/drives one.json" "$work/drives-two.json" "$work/other.txt"
cd "$work" || exit 1
check "--replay completes file names, blanks and all" "$(printf '%s\n' 'drives one.json' drives-two.json)" \
  "$(complete_line 'tolvex --replay dri')"
check "--capture too" "other.txt" "$(complete_line 'tolvex --all --capture ot')"
check "--replay=, as bash splits it, too" "other.txt" "$(complete_words tolvex --replay = ot)"
check "a word that is no option: nothing" "" "$(complete_line 'tolvex dri')"

# --- after --drive: the drives, as the program itself lists them. The program the line names is
# run: here the real one, found on the PATH as tolvex, on the capture's drives.
mkdir "$work/real" "$work/fake"
ln -s "$program" "$work/real/tolvex"
real_path=$work/real:$PATH
cp "$capture" "$work/drives one.json"
all_drives="$(seq 0 15 | joined) /dev/mmcblk0 /dev/nvme0n1 /dev/nvme0n2 $(printf '/dev/sd%s ' {a..l})/dev/vda"
cases=(
  # words...                                                   | expected (blank-separated, sorted)
  "tolvex|--replay|$capture|--drive|"                           "$(tr ' ' '\n' <<<"$all_drives" | sort | joined)"
  "tolvex|--replay|$capture|--drive|/dev/sd"                    "$(printf '/dev/sd%s ' {a..l} | sed 's/ $//')"
  "tolvex|--replay|$capture|--drive|/dev/nv"                    "/dev/nvme0n1 /dev/nvme0n2"
  "tolvex|--replay|$capture|--drive|1"                          "1 10 11 12 13 14 15"
  "tolvex|--replay|$capture|-d|/dev/v"                          "/dev/vda"
  "tolvex|--replay|=|$capture|--all|--drive|=|/dev/mm"          "/dev/mmcblk0"
  "tolvex|--replay=$capture|--drive|=|/dev/mm"                  "/dev/mmcblk0"
  "tolvex|--json|--replay|'drives one.json'|--drive|/dev/nvme0n"  "/dev/nvme0n1 /dev/nvme0n2"
  "tolvex|--replay|drives\\ one.json|--drive|/dev/nvme0n"       "/dev/nvme0n1 /dev/nvme0n2"
  "tolvex|--replay|~/drives\\ one.json|--drive|/dev/nvme0n"     "/dev/nvme0n1 /dev/nvme0n2"
  "tolvex|--replay|'~/drives one.json'|--drive|/dev/nvme0n"     ""
  "tolvex|--replay|$work/no-such.json|--drive|"                 ""
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  IFS='|' read -ra words <<<"${cases[i]}"
  [[ ${cases[i]} == *'|' ]] && words+=('')
  got=$(PATH=$real_path HOME=$work complete_words "${words[@]}" | joined)
  check "$(IFS=' '; echo "${words[*]}")" "${cases[i + 1]}" "$got"
done
# Only --replay reaches the program: a line that asks for a capture writes none while it is typed.
PATH=$real_path complete_words tolvex --all --capture "$work/written.json" --drive '' >/dev/null
check "--capture on the line: no capture written" "" "$(ls "$work/written.json" 2>/dev/null)"

# A stand-in program: its arguments noted, list lines of both systems and other lines printed,
# as the drive list's forms are; and one that lists nothing (no rights: a box on standard error).
cat >"$work/fake/tolvex" <<EOF
#!/bin/sh
{ printf call; for argument; do printf '[%s]' "\$argument"; done; echo; } >>"$work/arguments"
[ -e "$work/refused" ] && { echo 'GetPhysicalDrives error:' >&2; exit 1; }
printf '%s\n' '\\\\.\\PHYSICALDRIVE0 : 931.51GB  /dev/sda' '\\\\.\\PHYSICALDRIVE1 : 0.00GB  /dev/nvme0n1' \\
  '\\\\.\\PHYSICALDRIVE7 : 1.00GB' 'tolvex: no drive found' '\\\\.\\PHYSICALDRIVEx : 1.00GB  /dev/sdz' \\
  '\\\\.\\PHYSICALDRIVE2 : 1.00GB  /dev/sdb  trailing' 'PHYSICALDRIVE3 : 1.00GB  /dev/sdc'
EOF
chmod +x "$work/fake/tolvex"
fake_path=$work/fake:$PATH
check "list lines with and without a node; other lines are no drives" "/dev/nvme0n1 /dev/sda 0 1 7" \
  "$(PATH=$fake_path complete_words tolvex --json --capture c.json --anonymize --details --drive '' | joined)"
check "the program was asked for its list alone" "call" "$(cat "$work/arguments")"
: >"$work/arguments"
PATH=$fake_path complete_words tolvex --replay "$capture" --all --drive '' >/dev/null
check "with --replay, the program was asked for the replayed list" "call[--replay][$capture]" "$(cat "$work/arguments")"
touch "$work/refused"
check "--drive: nothing offered when the program lists no drive" "" "$(PATH=$fake_path complete_line 'tolvex --drive ')"
check "-d likewise" "" "$(PATH=$fake_path complete_line 'tolvex -d ')"
check "--drive, and no program of that name: nothing" "" "$(complete_words "$work/none/tolvex" --drive '')"
check "--drive, the program named by its path: its drives" "/dev/nvme0n1 /dev/nvme0n2" \
  "$(complete_words "$program" --replay "$capture" --drive /dev/nvme | joined)"

# --- the window and its launcher: the window's options, a file after --replay.
for name in tolvex2 tolvex2-pkexec; do
  check "registered for $name" "complete -F _tolvex2 $name" "$(complete -p "$name")"
  check "$name --replay completes file names" "$(printf '%s\n' 'drives one.json' drives-two.json)" \
    "$(complete_line "$name --replay dri")"
  check "$name --replay= too" "other.txt" "$(complete_words "$name" --replay = ot)"
  check "$name: no drive option" "" "$(complete_line "$name --drive ")"
done
check "tolvex2: after a dash, its options" "--help --replay --version" "$(complete_line 'tolvex2 -' | joined)"
if [ -n "$window" ]; then
  check "tolvex2: after a dash, every option of its --help" "$("$window" --help | options_of_help)" \
    "$(complete_line 'tolvex2 -')"
else
  echo "note: no tolvex2 given; its --help is not compared"
fi

echo "bash_completion.test: $failures failures"
[ $failures = 0 ]
