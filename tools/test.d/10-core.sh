#!/usr/bin/env bash
# The native build (warnings are errors) and every test of it, hardware tests included.
set -euo pipefail
cmake --preset ci
cmake --build --preset ci
ctest --preset ci
