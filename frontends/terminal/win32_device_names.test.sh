#!/bin/sh
# tolvex.exe under Wine handed a device's name to replay or to capture into (COM1, NUL, nul.json,
# \\.\PhysicalDrive0): refused as a device, and the device never opened, not even for its
# attributes (its own open may change a serial port's lines). Wine's +file channel traces every
# call of the file system with the name it was given and every open with the name the system
# sees (\??\COM1); none may name the device.
# Usage: win32_device_names.test.sh WINE FOLDER-OF-TOLVEX.EXE
set -u
wine=$1 program=$2/tolvex.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# OPTION NAME DEVICE REFUSAL: runs tolvex.exe OPTION NAME; DEVICE is the device's name as the
# system sees it.
check() {
  option=$1 name=$2 device=$3 refusal=$4
  WINEDEBUG=-all "$wine" "$program" "$option" "$name" >/dev/null 2>"$work/err" </dev/null
  status=$?
  WINEDEBUG=+file "$wine" "$program" "$option" "$name" >/dev/null 2>"$work/trace" </dev/null
  problem=
  grep -qF "tolvex: $refusal" "$work/err" || problem="no refusal: $(head -c 300 "$work/err")"
  if [ "$option" = --replay ] && [ "$status" -ne 2 ]; then
    problem="$problem${problem:+; }exit status $status, not 2"
  fi
  # CreateFileW L"COM1" ..., GetFileAttributesW L"COM1", NtCreateFile ... name=L"\\??\\COM1" ...
  # (Wine doubles each backslash); a trace that shows no open at all would show nothing.
  grep -aq 'trace:file:NtCreateFile' "$work/trace" || problem="$problem${problem:+; }Wine traced no open"
  quoted=$(printf '%s' "$name" | sed 's/\\/\\\\/g')
  opened=$(grep -aiF -e "L\"$quoted\"" -e "L\"\\\\??\\\\$device\"" "$work/trace" | head -3)
  [ -z "$opened" ] || problem="$problem${problem:+; }the system was asked for it: $opened"
  if [ -n "$problem" ]; then
    printf 'FAIL: tolvex.exe %s %s: %s\n' "$option" "$name" "$problem"
    failures=$((failures + 1))
  fi
}
check --replay COM1 COM1 "cannot replay COM1: not a regular file (a device)"
check --replay NUL NUL "cannot replay NUL: not a regular file (a device)"
check --replay nul.json nul "cannot replay nul.json: not a regular file (a device)"
check --replay 'Com1 :' COM1 "cannot replay Com1 :: not a regular file (a device)"
check --replay '\\.\PhysicalDrive0' PhysicalDrive0 "cannot replay \\\\.\\PhysicalDrive0: not a regular file (a device)"
check --replay '//./PhysicalDrive0' PhysicalDrive0 "cannot replay //./PhysicalDrive0: not a regular file (a device)"
# A capture is written after a live run, which opens Wine's drives but no serial port.
check --capture COM1 COM1 "cannot write the capture COM1: not a regular file (a device)"
[ "$failures" -eq 0 ] && echo "tolvex.exe: every device name refused unopened"
exit "$failures"
