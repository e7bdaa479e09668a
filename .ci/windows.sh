#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI: 64-bit Windows, cross-built with MinGW-w64 (warning-free) and run under
# wine (the mingw preset): the whole suite, with the guard pages on
# VirtualAlloc and VirtualProtect; the static library and the DLL, with C
# programs calling each name against each and a program that defines its own
# stresep against the static library; the DLL's exports and the archive's
# members (tests/check_symbols_pe.sh). Arguments go to the configure step.
# Installs what a fresh machine lacks.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
. .ci/lib.sh
need cmake ninja-build googletest g++-mingw-w64-x86-64-posix wine wine64

dir=out/mingw
step "Windows x86_64 (MinGW-w64, wine): configure and build"
start=$SECONDS
cmake --preset mingw "$@" >/dev/null
# wine's prefix, made before the build: GoogleTest's discovery runs the test
# programs as they are linked, and the first run would make it.
WINEDEBUG=-all WINEPREFIX=$PWD/$dir/wineprefix wineboot --init >/dev/null 2>&1
WINEPREFIX=$PWD/$dir/wineprefix wineserver --wait
echo "wine prefix made in $((SECONDS - start)) s"
cmake --build --preset mingw -j "$jobs" >"$dir/build.log" 2>&1 || { cat "$dir/build.log"; fail "the build"; }
if grep -q 'warning:' "$dir/build.log"; then
  cat "$dir/build.log"
  fail "the build has warnings"
fi
echo "built warning-free in $((SECONDS - start)) s"

step "Windows x86_64: the suite under wine"
ctest --preset mingw -j "$jobs" >"$dir/ctest.log" 2>&1 || { cat "$dir/ctest.log"; fail "the suite under wine"; }
grep -E '^[0-9]+% tests passed|^Total Test time' "$dir/ctest.log"
ctest --preset mingw -R '^symbols$' -V | sed -n 's/^[0-9]*: symbols: /symbols: /p'
echo "Windows x86_64: $((SECONDS - start)) s"
