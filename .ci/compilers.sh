#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI: the compilers. First the routine's sources as another project would
# copy them: lib/libc/string/stresep.cpp compiled alone with no macro of this
# project's build, in strict C++20 with _GNU_SOURCE taken away, by g++,
# clang++ with libstdc++ and with libc++, g++-11 and clang-13; each scan
# forced in turn too, so that the scans the host does not choose are
# compiled. Then the whole suite with the oldest compilers Debian ships,
# g++-11 and clang-13. Installs what a fresh machine lacks. JOBS sets the
# build's parallelism (default: the cores this runs on).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
. .ci/lib.sh
need cmake ninja-build g++ clang g++-11 clang-13 libc++-14-dev libc++abi-14-dev libgtest-dev

step "the routine's sources alone: strict C++20, no _GNU_SOURCE, no macro of the build"
strict=(-std=c++20 -U_GNU_SOURCE -O2 -Wall -Wextra -Wpedantic -Werror -Iinclude -c
  lib/libc/string/stresep.cpp -o /dev/null)
compilers=("g++" "clang++" "clang++ -stdlib=libc++" "g++-11" "clang++-13")
for cxx in "${compilers[@]}"; do
  # shellcheck disable=SC2086 # the compiler's word and its flag
  $cxx "${strict[@]}" || fail "$cxx: the routine does not compile as it is"
  for scan in LIBC_SEARCH BYTE_LOOP LANE_COMPARE; do
    # shellcheck disable=SC2086
    $cxx "${strict[@]}" -DSTRESEP_SCAN=STRESEP_SCAN_$scan ||
      fail "$cxx: the routine does not compile with STRESEP_SCAN_$scan"
  done
  # shellcheck disable=SC2086
  $cxx "${strict[@]}" -DSTRESEP_PORTABLE -pedantic-errors ||
    fail "$cxx: the routine does not compile on the portable path"
  echo "$cxx: compiles, with its own choice, each scan and the portable path"
done

for cc in gcc-11:g++-11 clang-13:clang++-13; do
  step "the whole suite with ${cc#*:}"
  start=$SECONDS dir=out/ci-${cc#*:}
  cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER="${cc%:*}" -DCMAKE_CXX_COMPILER="${cc#*:}" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build "$dir" -j "$jobs" >"$dir.log" 2>&1 || { cat "$dir.log"; fail "${cc#*:}: the build"; }
  out=$(ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error 2>&1) ||
    { echo "$out"; fail "${cc#*:}: the suite"; }
  grep 'tests passed' <<<"$out"
  echo "${cc#*:}: $((SECONDS - start)) s"
done
echo
echo "compilers: the routine compiles as it is with each compiler; the suite passes with g++-11 and clang-13"
