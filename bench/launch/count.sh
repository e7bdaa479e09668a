#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The launch benchmark's second harness: instructions per token, counted by
# callgrind, for strsep and stresep over cells of the grid, and per line for
# the escape-rich records against Boost. Counts do not move with the load on
# the machine. The library is the default build's static one (out/x).
#
#   bash bench/launch/count.sh [--out=FILE]   (default bench/results/count.md)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=bench/results/count.md
. bench/launch/count_driver.sh

{
  echo "Counted $(date -u +%Y-%m-%d) with $(valgrind --version), $(ldd --version | head -n1 | sed 's/^ldd //')," \
    "$(c++ --version | head -n1). Library: the default build (RelWithDebInfo, -O2 -g); program: PIE, -O2."
  echo "Instructions per token, the program's own loop included, less the building and copying of the text."
  echo
  echo "| cell | strsep | stresep | ratio |"
  echo "|---|---:|---:|---:|"
  for shape in long short; do
    for len in 1 4 16 64 256 1024; do
      for delim in , ',;:'; do
        for esc in 0 37; do
          read -r none n < <(count none "$shape" letters "$len" "$delim" "$esc")
          read -r s _ < <(count strsep "$shape" letters "$len" "$delim" "$esc")
          read -r t _ < <(count stresep "$shape" letters "$len" "$delim" "$esc")
          python3 -c "
none, n, s, t = $none, $n, $s, $t
print('| $shape/letters/len$len/delims${#delim}/%s | %.1f | %.1f | %.2f |' % (
    'esc0' if $esc == 0 else 'esc-absent', (s - none) / n, (t - none) / n, (t - none) / (s - none)))"
        done
      done
    done
  done
  echo
  read -r none _ < <(count none-records)
  read -r b n < <(count boost-records)
  read -r t _ < <(count stresep-records)
  read -r f _ < <(count strsep-records)
  lines=$((n / 8))
  python3 -c "
none, b, t, f, lines = $none, $b, $t, $f, $lines
print('Records (copy, split, length), per line: Boost %.0f, stresep %.0f, ratio %.2f;' % (
    (b - none) / lines, (t - none) / lines, (t - none) / (b - none)),
    'strsep over the same lines, at every comma, %.0f, ratio %.2f.' % (
    (f - none) / lines, (f - none) / (b - none)))"
} >"$out"
cat "$out"
