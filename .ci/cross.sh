#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI: the whole suite on other CPUs, cross-built with Debian's cross compilers
# and run by ctest under qemu-user: i686, aarch64, armhf, s390x (64-bit
# big-endian), riscv64, the PowerPC target, and s390x again with the C
# library's scan forced. Then musl on x86-64: both libraries built with a musl
# toolchain, their symbols checked, and C programs (the routine's cases
# against the plain definition, the weak alias) linked statically and
# dynamically with musl-gcc and run, once for each scan.
# Installs what a fresh machine lacks. Prints each job's tests and time.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

triples=(i686-linux-gnu aarch64-linux-gnu arm-linux-gnueabihf s390x-linux-gnu riscv64-linux-gnu
  powerpc-linux-gnu)
packages=(cmake ninja-build g++ qemu-user googletest musl-tools musl-dev "${triples[@]/#/g++-}")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

step() { printf '\n=== %s\n' "$*"; }
summary=()

# Configures, builds and tests one cross preset; the suite must have run.
cross() {
  local preset=$1 start=$SECONDS log
  shift
  step "preset $preset under qemu-user"
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" >/dev/null
  log=$(mktemp)
  if ! ctest --preset "$preset" -j "$jobs" >"$log" 2>&1; then
    cat "$log"
    echo "FAIL: preset $preset" >&2
    exit 1
  fi
  grep -E '^[0-9]+% tests passed' "$log"
  summary+=("$(printf '%-20s %-44s %4d s' "$preset" "$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$log")" $((SECONDS - start)))")
  rm -f "$log"
}

for preset in i686 aarch64 armhf s390x riscv64 ppc; do
  cross "$preset"
done
# The same CPU again: GoogleTest as built for s390x above, not built anew.
gtest=$PWD/out/s390x/lib
cross s390x-library-scan -DSTRESEP_GTEST_SOURCE_DIR= -DGTEST_LIBRARY="$gtest/libgtest.a" \
  -DGTEST_MAIN_LIBRARY="$gtest/libgtest_main.a" \
  -DGTEST_INCLUDE_DIR=/usr/src/googletest/googletest/include

# The scan forced must have reached the routine: the C library's search
# routines are then among what it needs.
s390x-linux-gnu-readelf -W --syms out/s390x-library-scan/libstresep.a | grep -qw strcspn ||
  { echo "FAIL: s390x-library-scan: the routine does not use the C library's scan" >&2; exit 1; }

# musl: no C++ runtime, so no GoogleTest; C programs test the libraries.
for scan in auto library bytes vector; do
  start=$SECONDS dir=out/musl-$scan
  step "musl, scan $scan: libraries, symbols, C checks linked statically and dynamically"
  cmake --preset musl -B "$dir" -DSTRESEP_SCAN="$scan" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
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
  summary+=("$(printf '%-20s %-44s %4d s' "musl-$scan" "symbols, c_cases and weak_alias x2 links" $((SECONDS - start)))")
done

step "cross and musl jobs passed"
printf '%s\n' "${summary[@]}"
