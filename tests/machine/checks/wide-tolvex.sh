# shellcheck shell=sh
# Guest check (busybox sh): the terminal program's checks on the wide set, a test program that
# runs $TOLVEX and reads its text and JSON (wide_tolvex.test.cpp).
exec "$TOLVEX_WIDE_CHECK"
