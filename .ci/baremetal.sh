#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI: bare-metal Cortex-M3 with Debian's arm-none-eabi toolchain. For picolibc
# and for newlib: the static library built (cmake/toolchains/arm-none-eabi.cmake),
# its symbols, and the C checks (tests/c_cases.c, tests/weak_alias.c) linked
# with it and run under qemu-system-arm -M mps2-an385 with semihosting, the
# guard pages on the MPU. With picolibc each scan is forced in turn as well;
# with newlib the checks are also linked as firmware with its stubs
# (nosys.specs). Then the .text of the routine's object at -O2 and -Os.
# Installs what a fresh machine lacks. Prints what ran, and its time.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
. .ci/lib.sh

need cmake ninja-build gcc-arm-none-eabi libstdc++-arm-none-eabi-newlib picolibc-arm-none-eabi \
  libnewlib-arm-none-eabi qemu-system-arm
summary=()
cflags=(-std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -mcpu=cortex-m3 -mthumb -Iinclude)
# As the toolchain file links programs: code at 0, data at 0x20000000.
# shellcheck disable=SC2054 # the commas are the linker's
picolibc=(--specs=picolibc.specs --oslib=semihost --crt0=semihost
  -Wl,--defsym=__flash=0,--defsym=__flash_size=0x400000,--defsym=__ram=0x20000000,--defsym=__ram_size=0x400000)
# newlib's semihosting start-up, with the vectors it lacks at 0.
# shellcheck disable=SC2054
rdimon=(--specs=rdimon.specs tests/support/cortex_m_vectors.c
  -Wl,--section-start=.cortex_m_vectors=0,-Ttext-segment=0x1000)

# build DIR PRESET [CMAKE_ARG...]: the static library, in DIR.
build() {
  local dir=$1 preset=$2
  shift 2
  mkdir -p "$dir"
  { cmake --preset "$preset" -B "$dir" "$@" && cmake --build "$dir" -j "$jobs"; } >"$dir.log" 2>&1 ||
    { cat "$dir.log"; fail "$dir: the build failed"; }
}

# symbols ARCHIVE: _stresep global and stresep weak, at one address, and
# nothing else to link against; what it needs from elsewhere is only the C
# library's string routines and the compiler's helpers (libgcc's).
symbols() {
  local defined needs
  defined=$(arm-none-eabi-nm -g --defined-only "$1" | awk 'NF == 3 { print $1, $2, $3 }' | sort -k3)
  [ "$(awk '{ print $2, $3 }' <<<"$defined")" = $'T _stresep\nW stresep' ] ||
    fail "$1 exports:"$'\n'"$defined"
  [ "$(awk '{ print $1 }' <<<"$defined" | sort -u | wc -l)" = 1 ] ||
    fail "$1: _stresep and stresep are at different addresses"
  needs=$(arm-none-eabi-nm -u "$1" | awk 'NF == 2 { print $2 }' | sort | tr '\n' ' ')
  for sym in $needs; do
    [[ $sym =~ ^((str|mem)[a-z]+|__aeabi_[a-z0-9]+|__[a-z]+[sdt]i[234])$ ]] || fail "$1 needs $sym"
  done
  echo "symbols: _stresep global, stresep weak, at one address; needs: $needs"
}

# text OBJECT: a checksum of the code in OBJECT.
text() {
  arm-none-eabi-objcopy -O binary --only-section=.text "$1" "$1.text"
  cksum <"$1.text"
}

# run ELF: runs it under qemu and prints its output; fails unless it exits 0.
# Semihosting gives the program's exit status back as qemu's.
run() {
  local status=0
  timeout 300 qemu-system-arm -M mps2-an385 -nographic -monitor none \
    -semihosting-config enable=on,target=native -kernel "$1" >"$1.log" 2>&1 || status=$?
  cat "$1.log"
  ((status == 0)) || fail "$1 exited with status $status under qemu"
}

# checks DIR SPECS...: links the C checks with DIR's library, and runs them.
checks() {
  local dir=$1
  shift
  for check in c_cases weak_alias; do
    arm-none-eabi-gcc "${cflags[@]}" "$@" "tests/$check.c" "$dir/libstresep.a" -o "$dir/$check.elf"
    run "$dir/$check.elf"
  done
  grep -qE '^c_cases: [0-9]+ passed, 0 failed$' "$dir/c_cases.elf.log" ||
    fail "$dir/c_cases.elf: no line of passed checks"
  grep -q 'the guard pages are regions of the MPU' "$dir/c_cases.elf.log" ||
    fail "$dir/c_cases.elf: the strings were not split against guard pages"
}

# picolibc: the platform's scan, then each scan the build offers, forced.
object=CMakeFiles/stresep_object.dir/lib/libc/string/stresep.cpp.obj
build out/cortex-m3-picolibc-auto cortex-m3-picolibc
scans=$(sed -n 's/^STRESEP_SCAN-STRINGS:INTERNAL=//p' out/cortex-m3-picolibc-auto/CMakeCache.txt)
declare -A code
for scan in ${scans//;/ }; do
  start=$SECONDS dir=out/cortex-m3-picolibc-$scan
  step "Cortex-M3, picolibc, scan $scan: the static library, symbols, C checks under qemu"
  build "$dir" cortex-m3-picolibc -DSTRESEP_SCAN="$scan"
  symbols "$dir/libstresep.a"
  code[$scan]=$(text "$dir/$object")
  checks "$dir" "${picolibc[@]}"
  summary+=("$(printf '%-22s %-36s %3d s' "picolibc-$scan" "symbols, C checks under qemu" \
    $((SECONDS - start)))")
done
# Each forced scan reached the routine: their code differs from one scan to
# the next, and the platform's choice is one of them.
auto=${code[auto]}
unset 'code[auto]'
distinct=$(printf '%s\n' "${code[@]}" | sort -u | wc -l)
((distinct == ${#code[@]})) || fail "two forced scans gave the same code: ${!code[*]}"
printf '%s\n' "${code[@]}" | grep -qxF "$auto" || fail "the platform's scan is none of ${!code[*]}"
echo "scans ${!code[*]}: each its own code; the platform's is one of them"

start=$SECONDS dir=out/cortex-m3-newlib
step "Cortex-M3, newlib: the static library, symbols, C checks linked with stubs and run under qemu"
build "$dir" cortex-m3-newlib
symbols "$dir/libstresep.a"
for check in c_cases weak_alias; do
  arm-none-eabi-gcc "${cflags[@]}" --specs=nosys.specs "tests/$check.c" "$dir/libstresep.a" \
    -o "$dir/$check-nosys.elf" 2>"$dir/$check-nosys.log" ||
    { cat "$dir/$check-nosys.log"; fail "$check does not link with newlib's stubs"; }
done
echo "c_cases, weak_alias: linked with nosys.specs"
checks "$dir" "${rdimon[@]}"
summary+=("$(printf '%-22s %-36s %3d s' newlib "symbols, links, C checks under qemu" \
  $((SECONDS - start)))")

# The routine's object as the library has it: -O2 as built above, -Os as a
# size-first build (MinSizeRel) has it.
step "Cortex-M3: .text of the routine's object (arm-none-eabi-size)"
printf '%-10s %8s %8s\n' '' -O2 -Os
for libc in picolibc newlib; do
  size=out/cortex-m3-$libc-size
  build "$size" "cortex-m3-$libc" -DCMAKE_BUILD_TYPE=MinSizeRel
  o2=out/cortex-m3-$libc/$object
  [ "$libc" = newlib ] || o2=out/cortex-m3-picolibc-auto/$object
  printf '%-10s %8d %8d\n' "$libc" "$(arm-none-eabi-size "$o2" | awk 'NR == 2 { print $1 }')" \
    "$(arm-none-eabi-size "$size/$object" | awk 'NR == 2 { print $1 }')"
done

step "bare-metal jobs passed"
printf '%s\n' "${summary[@]}"
