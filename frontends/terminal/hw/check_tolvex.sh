# Runs in the qemu-drives guest through busybox sh: the tolvex program on every emulated drive,
# checked by a test program that runs it and reads its text and JSON output.
"$TOLVEX_GUEST_CHECK"
