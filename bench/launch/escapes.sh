#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Whether a token's cost grows with its length alone, whatever its escapes:
# instructions per byte, counted by callgrind, for one long token dense in
# escapes (shapes::make_escape_run: an escaped escape every 4 bytes), the
# number of escapes doubling from 4,000 to 64,000, for each scan forced in
# turn (STRESEP_SCAN) and one, three and sixteen delimiters. A figure that
# stays flat down a column is a linear cost; one that doubles with the
# escapes is a quadratic one. Each library is a default build (RelWithDebInfo)
# of its own, out/escapes-SCAN.
#
#   bash bench/launch/escapes.sh [--out=FILE]   (default bench/results/escapes.md)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=bench/results/escapes.md
for a in "$@"; do
  case $a in
  --out=*) out=${a#*=} ;;
  *) echo "unknown argument: $a" >&2 && exit 2 ;;
  esac
done
scans=(libc_search lane_compare byte_loop)
# shellcheck disable=SC2054 # the commas are delimiters
delims=(',' ',;:' ',;:|	 !#$&*+/<=>')
counts=(4000 8000 16000 32000 64000)

for scan in "${scans[@]}"; do
  build=out/escapes-$scan
  cmake -S . -B "$build" -G Ninja -DSTRESEP_SCAN="$scan" -DSTRESEP_BUILD_TESTS=OFF \
    -DSTRESEP_BUILD_EXAMPLES=OFF >/dev/null
  cmake --build "$build" --target stresep_static >/dev/null
  c++ -std=c++20 -O2 -g -fPIE -pie -Wall -Wextra -Iinclude -Ibench -Itests bench/launch/count_driver.cpp \
    -o "$build/count-driver" "$build/libstresep.a"
done

count() { # DRIVER ARGS...: the instructions callgrind counted, and what the driver printed
  local log printed
  log=$(mktemp)
  printed=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$log" "$@")
  echo "$(sed -n 's/.*Collected : //p' "$log") $printed"
  rm -f "$log"
}

{
  echo "Counted $(date -u +%Y-%m-%d) with $(valgrind --version), $(ldd --version | head -n1 | sed 's/^ldd //')," \
    "$(c++ --version | head -n1). Library: a default build (RelWithDebInfo, -O2 -g) per scan; program: PIE, -O2."
  echo "Instructions per byte of one token that holds an escaped escape every 4 bytes (and a"
  echo "short token after it), less building the text: flat down a column is linear."
  echo
  header="| escapes | token bytes |" rule="|---:|---:|"
  for scan in "${scans[@]}"; do
    for d in "${delims[@]}"; do
      header+=" $scan, ${#d} |" rule+="---:|"
    done
  done
  echo "$header"
  echo "$rule"
  for k in "${counts[@]}"; do
    row=
    for scan in "${scans[@]}"; do
      driver=out/escapes-$scan/count-driver
      for d in "${delims[@]}"; do
        read -r none bytes < <(count "$driver" none-escapes "$k" "$d")
        read -r ours _ < <(count "$driver" stresep-escapes "$k" "$d")
        row+=" $(python3 -c "print('%.2f' % (($ours - $none) / $bytes))") |"
      done
    done
    echo "| $k | $bytes |$row"
  done
} >"$out"
cat "$out"
