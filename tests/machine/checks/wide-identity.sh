# shellcheck shell=sh
# Guest check (busybox sh): the decoded identity of every drive against smartctl's
# (wide_identity.test.cpp).
exec "$TOLVEX_WIDE_IDENTITY"
