#!/usr/bin/env bash
# The native unit tests once more, built by clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (preset asan; a finding fails the test it happens in). The emulated
# machine, the window and the package are left out: their tests run in the plain build.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
