# shellcheck shell=sh
# Guest check (busybox sh): the health of every drive the program reads it of against smartctl's
# (wide_health.test.cpp).
exec "$TOLVEX_WIDE_HEALTH"
