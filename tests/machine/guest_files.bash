# The files guest.sh copies into the guest, sourced by it: copy_in copies a file, a script or a
# folder of this machine to the same absolute path under $root (the guest's initramfs tree), with
# the shared libraries of every ELF program and a script's interpreter. The caller defines root,
# me (its name, for messages) and die_usage, and runs under set -Eeuo pipefail: every function
# here returns 0 unless it failed.
elf() { [ "$(head -c 4 "$1" 2>/dev/null | od -An -c | tr -d ' ')" = '177ELF' ]; }

copy_libs() {  # the shared libraries ldd names for ELF file $1, at the paths ldd gives
  local lib out
  # A static program has none: ldd says "not a dynamic executable" and fails.
  out=$(ldd "$1" 2>/dev/null) || return 0
  while read -r lib; do
    [ -e "$root$lib" ] && continue
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done < <(awk '$2 == "=>" && $3 ~ /^\// {print $3} $1 ~ /^\// {print $1}' <<< "$out")
  if grep -q 'not found' <<< "$out"; then
    echo "$me: warning: $1 needs libraries this machine lacks:" >&2
    grep 'not found' <<< "$out" >&2
  fi
}

copy_in() {  # $1: absolute path on this machine, copied to the same path in the guest
  local path=$1 interp f
  [ -e "$path" ] || die_usage "no such file: $path"
  mkdir -p "$root$(dirname "$path")"
  if [ -d "$path" ]; then
    cp -rL "$path/." "$root$path/"
    # An if, not "elf && copy_libs": a tree whose last file is no program would end the loop, and
    # the function, with elf's status, which stops the caller under set -e.
    while IFS= read -r -d '' f; do
      if elf "$f"; then copy_libs "$f"; fi
    done < <(find -L "$path" -type f -print0)
    return
  fi
  cp -L --preserve=mode "$path" "$root$path"
  if elf "$path"; then
    copy_libs "$path"
  elif [ "$(head -c 2 "$path")" = '#!' ]; then
    # A script's interpreter, unless the guest's busybox stands in for it.
    interp=$(head -n 1 "$path" | sed 's/^#![[:space:]]*//; s/[[:space:]].*//')
    case "$interp" in
      /bin/sh|/usr/bin/env|/bin/busybox) ;;
      /*) if [ ! -f "$interp" ]; then
            echo "$me: warning: $path wants the interpreter $interp, which this machine lacks" >&2
          elif [ ! -e "$root$interp" ]; then
            copy_in "$interp"
          fi ;;
    esac
  fi
}
