#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI: the whole suite on other CPUs, cross-built with Debian's cross compilers
# and run by ctest under qemu-user: i686, aarch64, armhf, s390x (64-bit
# big-endian), riscv64, the PowerPC target, and s390x again with the C
# library's scan forced (the tests that this changes: those of each scan ran
# in every build). Then musl on x86-64: both libraries built with a musl
# toolchain, their symbols checked, and C programs (the routine's cases
# against the plain definition, the weak alias) linked statically and
# dynamically with musl-gcc and run, with each scan forced in turn.
# Installs what a fresh machine lacks. Prints each job's tests and time.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
. .ci/lib.sh

triples=(i686-linux-gnu aarch64-linux-gnu arm-linux-gnueabihf s390x-linux-gnu riscv64-linux-gnu
  powerpc-linux-gnu)
packages=(cmake ninja-build g++ qemu-user googletest musl-tools musl-dev "${triples[@]/#/g++-}")
need "${packages[@]}"
summary=()

# The cross presets. Each is configured and built while the suite of the one
# before runs under qemu, since a suite leaves the cores idle towards its end,
# when its longest tests run alone. The times printed overlap so.
pending='' pending_pid='' pending_build=0
trap '[ -z "$pending_pid" ] || kill "$pending_pid" 2>/dev/null || true' EXIT

# Waits for the suite that runs in the background, and reports it.
finish_suite() {
  [ -n "$pending" ] || return 0
  local log=out/$pending.ctest.log
  step "preset $pending: the suite under qemu-user"
  if ! wait "$pending_pid"; then
    cat "$log"
    echo "FAIL: preset $pending" >&2
    exit 1
  fi
  grep -E '^[0-9]+% tests passed' "$log"
  summary+=("$(printf '%-20s %-30s build %3d s, suite %3.0f s' "$pending" \
    "$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$log")" "$pending_build" \
    "$(sed -n 's/^Total Test time (real) = *\([0-9.]*\) sec$/\1/p' "$log")")")
  pending='' pending_pid=''
}

# Configures and builds one cross preset, then starts its suite.
cross() {
  local preset=$1 start=$SECONDS
  shift
  step "preset $preset: configure and build"
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" >/dev/null
  local built=$((SECONDS - start))
  echo "built in $built s"
  finish_suite
  pending=$preset pending_build=$built
  ctest --preset "$preset" -j "$jobs" >"out/$preset.ctest.log" 2>&1 &
  pending_pid=$!
}

for preset in i686 aarch64 armhf s390x riscv64 ppc; do
  cross "$preset"
done
# The same CPU again: GoogleTest as built for s390x above, not built anew.
gtest=$PWD/out/s390x/lib
cross s390x-library-scan -DSTRESEP_GTEST_SOURCE_DIR= -DGTEST_LIBRARY="$gtest/libgtest.a" \
  -DGTEST_MAIN_LIBRARY="$gtest/libgtest_main.a" \
  -DGTEST_INCLUDE_DIR=/usr/src/googletest/googletest/include

# A forced scan must have reached the routine: the C library's search
# routines are among what the C library search scan needs (strnlen too for
# the lane compare scan), and none of them what the byte loop scan needs.
scan_is() { # READELF ARCHIVE libc_search|byte_loop|lane_compare
  local needs got=byte_loop
  needs=$("$1" -W --syms "$2" | awk '$7 == "UND" && NF >= 8 { print $8 }')
  if grep -qx strnlen <<<"$needs"; then
    got=lane_compare
  elif grep -qx strcspn <<<"$needs"; then
    got=libc_search
  fi
  [ "$got" = "$3" ] ||
    { echo "FAIL: $2 was to be built with the $3 scan, and has the $got scan" >&2; exit 1; }
}
scan_is s390x-linux-gnu-readelf out/s390x-library-scan/libstresep.a libc_search

# musl, while the last suite runs: no C++ runtime, so no GoogleTest; C
# programs test the libraries.
# Each scan forced in turn: the platform's own choice is one of them.
for scan in libc_search byte_loop lane_compare; do
  start=$SECONDS dir=out/musl-$scan
  step "musl, scan $scan: libraries, symbols, C checks linked statically and dynamically"
  cmake --preset musl -B "$dir" -DSTRESEP_SCAN="$scan" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  scan_is readelf "$dir/libstresep.a" "$scan"
  bash tests/check_symbols.sh readelf "$dir/libstresep.a" "$dir/libstresep.so" 64 little
  for check in c_cases weak_alias; do
    musl-gcc -std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -Iinclude -static \
      "tests/$check.c" "$dir/libstresep.a" -o "$dir/$check-static"
    musl-gcc -std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -Iinclude \
      "tests/$check.c" -L"$dir" -lstresep -Wl,-rpath,"$PWD/$dir" -o "$dir/$check-shared"
    for link in static shared; do
      printf '%s, linked %s: ' "$check" "$link"
      "$dir/$check-$link"
    done
  done
  # The dynamic programs must be musl's, and take the routine from the library.
  if ! readelf -l "$dir/c_cases-shared" | grep -q 'interpreter: /lib/ld-musl-x86_64.so.1' ||
    ! readelf -d "$dir/c_cases-shared" | grep -q 'NEEDED.*\[libstresep.so.1\]'; then
    echo "FAIL: $dir/c_cases-shared is not a musl program using libstresep.so.1" >&2
    exit 1
  fi
  summary+=("$(printf '%-20s %-30s %d s' "musl-$scan" "symbols, C checks x2 links" $((SECONDS - start)))")
done

finish_suite

step "cross and musl jobs passed"
printf '%s\n' "${summary[@]}"
