#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI: the size-first build. The whole suite built for size (MinSizeRel: -Os,
# which takes the compact routine) on the host and on the PowerPC target
# under qemu-user; the routine's calls in that build (none); clang-tidy on the
# compact routine; and its size: bench/size/run.sh --check prints the table
# and fails if -Os exceeds 256 B on Cortex-M3 or 512 B on PowerPC.
# Installs what a fresh machine lacks.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
. .ci/lib.sh

need cmake ninja-build g++ clang clang-tidy googletest libgtest-dev qemu-user \
  g++-powerpc-linux-gnu gcc-arm-none-eabi libstdc++-arm-none-eabi-newlib

for preset in size ppc-size; do
  step "preset $preset: the suite built for size"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" >/dev/null
  if ! out=$(ctest --preset "$preset" -j "$jobs" 2>&1); then
    echo "$out"
    fail "the suite, preset $preset"
  fi
  grep 'tests passed' <<<"$out"
done

step "the routine built for size calls nothing"
calls=$(nm --undefined-only out/size/CMakeFiles/stresep_object.dir/lib/libc/string/stresep.cpp.o |
  awk '{ print $NF }' | grep -v -e '^__stack_chk' -e '^_GLOBAL_OFFSET_TABLE_$' || true)
[[ -z $calls ]] || fail "the compact routine calls: $calls"
echo "no calls"

step "clang-tidy, -DSTRESEP_SCAN=compact"
cmake -S . -B out/ci-tidy-compact -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DSTRESEP_BUILD_TESTS=OFF -DSTRESEP_SCAN=compact >/dev/null
clang-tidy --quiet -p out/ci-tidy-compact lib/libc/string/stresep.cpp
echo "clang-tidy: clean"

step "the routine's size, and its bounds at -Os"
bash bench/size/run.sh --check
