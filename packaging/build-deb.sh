#!/usr/bin/env bash
# Builds the Debian package from this source tree: a build of its own, with the compiler and linker
# flags Debian builds its packages with (hardening included), then CPack's DEB generator.
#
#   packaging/build-deb.sh [BUILD_DIR]     (default build/deb)
#
# Prints the path of the .deb it made on its last line. Needs the run profile of tools/deps.sh
# (build-essential brings dpkg-dev: dpkg-buildflags, dpkg-shlibdeps).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath -m "${1:-$source_dir/build/deb}")
# dpkg-buildflags maps the source folder to "." in the debug information, as a package build does.
eval "$(cd "$source_dir" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# CMake reads CXXFLAGS and LDFLAGS from the environment on the first configure, but not CPPFLAGS.
export CXXFLAGS="$CPPFLAGS $CXXFLAGS"
# A fresh configure, so the flags above are the ones the cache holds.
rm -rf "$build_dir"
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DTOLVEX_BUILD_TESTS=OFF -DTOLVEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-4}"
(cd "$build_dir" && cpack -G DEB >/dev/null)
ls "$build_dir"/*.deb
