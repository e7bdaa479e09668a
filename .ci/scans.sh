#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI: the routine's build knobs. The whole suite (which also runs the core
# over every scan) with strchrnul forced off, as on a C library without it,
# and with the byte loop scan and the word move of the rest forced on the host
# (as the PowerPC build takes them); in each build, the C library
# routines the routine's object calls, which show that the knob took effect;
# and clang-tidy on the routine built each of these ways.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
. .ci/lib.sh

# BUILD-DIR EXPECTED-CALLS CMAKE-ARGS...: configures, builds, runs the suite,
# and checks the object's calls into the C library (the GOT they go through
# on x86-64 is the linker's, not a call).
check() {
  local dir=$1 want=$2
  shift 2
  step "$*"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  local out got
  if ! out=$(ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error 2>&1); then
    echo "$out"
    echo "FAIL: the suite, with $*" >&2
    exit 1
  fi
  grep 'tests passed' <<<"$out"
  got=$(nm --undefined-only "$dir/CMakeFiles/stresep_object.dir/lib/libc/string/stresep.cpp.o" |
    awk '{ print $NF }' | grep -v -e '^__stack_chk' -e '^_GLOBAL_OFFSET_TABLE_$' | sort | paste -sd' ' -)
  if [[ $got != "$want" ]]; then
    echo "FAIL: the routine calls: $got; expected: $want" >&2
    exit 1
  fi
  echo "the routine calls: $got"
}

check out/ci-no-strchrnul "memchr memmove memset strchr strcspn strlen" -DSTRESEP_USE_STRCHRNUL=OFF
check out/ci-byte-loop "memmove memset strlen" -DSTRESEP_SCAN=byte_loop \
  "-DCMAKE_CXX_FLAGS=-DSTRESEP_WORD_MOVE=1"

# clang-tidy sees only the scan that a build instantiates: the main run takes
# the host's (the C library search scan, with strchrnul); these take the others.
for knob in -DSTRESEP_SCAN=byte_loop -DSTRESEP_SCAN=lane_compare -DSTRESEP_SCAN=portable \
  -DSTRESEP_USE_STRCHRNUL=OFF; do
  step "clang-tidy, $knob"
  dir=out/ci-tidy-${knob#-D}
  cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DSTRESEP_BUILD_TESTS=OFF "$knob" >/dev/null
  clang-tidy --quiet -p "$dir" lib/libc/string/stresep.cpp
  echo "clang-tidy: clean"
done
echo
echo "scans: the suite passes without strchrnul and with the byte loop scan forced; clang-tidy is clean on each scan"
