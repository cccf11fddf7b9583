# Runs in the emulated machine through busybox sh: the tolvex program on every emulated drive,
# checked by a test program that runs it and reads its text and JSON output.
"$TOLVEX_GUEST_CHECK"
