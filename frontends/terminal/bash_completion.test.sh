#!/usr/bin/env bash
# The generated bash completion, sourced in bash as bash-completion loads it: option names after a
# dash (every option --help lists, none else), file names after --capture and --replay, nothing
# after --drive.
#
#   bash_completion.test.sh COMPLETION_FILE TOLVEX
set -uo pipefail
completion=${1:?usage: bash_completion.test.sh COMPLETION_FILE TOLVEX}
program=${2:?usage: bash_completion.test.sh COMPLETION_FILE TOLVEX}
failures=0
check() { # check DESCRIPTION EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1"; else printf 'FAIL: %s\n  expected: %s\n  got:      %s\n' "$1" "$2" "$3"; failures=$((failures + 1)); fi
}
# shellcheck source=/dev/null
source "$completion"
# The completions for a command line whose last word is being typed, one a line, sorted.
complete_line() {
  read -ra COMP_WORDS <<<"$1"
  [[ $1 == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tolvex
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}

check "registered for tolvex" "complete -F _tolvex tolvex" "$(complete -p tolvex)"
# The options --help lists: "  -d, --drive N ...", "      --capture FILE ...".
help_options=$("$program" --help | sed -n '/^Options:/,/^$/p' | grep -oE '^ +(-[A-Za-z], )?--[a-z-]+' |
               tr ',' '\n' | tr -d ' ' | sort)
check "after a dash: every option of --help" "$help_options" "$(complete_line 'tolvex -')"
check "a prefix completes to its option" "--prometheus" "$(complete_line 'tolvex --all --pro')"
check "short options" "$(grep -vx -- '--.*' <<<"$help_options")" "$(complete_line 'tolvex -' | grep -vx -- '--.*')"
check "the short options include -d and -V" "-V -d" "$(complete_line 'tolvex -' | grep -x -e -d -e -V | tr '\n' ' ' | sed 's/ $//')"

work=$(mktemp -d /tmp/tolvex-completion.XXXXXX)
trap 'rm -rf "$work"' EXIT
touch "$work/drives one.json" "$work/drives-two.json" "$work/other.txt"
cd "$work" || exit 1
check "--replay completes file names, blanks and all" "$(printf '%s\n' 'drives one.json' drives-two.json)" \
  "$(complete_line 'tolvex --replay dri')"
check "--capture too" "other.txt" "$(complete_line 'tolvex --all --capture ot')"
check "--drive takes a number: nothing offered" "" "$(complete_line 'tolvex --drive ')"
check "-d likewise" "" "$(complete_line 'tolvex -d ')"
check "a word that is no option: nothing" "" "$(complete_line 'tolvex dri')"

echo "bash_completion.test: $failures failures"
[ $failures = 0 ]
