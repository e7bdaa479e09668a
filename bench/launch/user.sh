#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Short escaped tokens in the user loop (shapes::user_loop: copy a line of 8
# tokens into a buffer, split it whole, sum the tokens' lengths), counted by
# callgrind: instructions per token of stresep and of the plain definition
# over tokens of 4 to 64 bytes with one escaped delimiter each, and of stresep
# over the same tokens without it (the escape set), with one delimiter and
# with three, and the floor (the clean token and the move of the rest:
# shapes::user_loop<true>); less a run that only copies the lines. The
# library is the default build's static one (out/x).
#
#   bash bench/launch/user.sh [--out=FILE]   (default bench/results/user.md)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=bench/results/user.md
. bench/launch/count_driver.sh

{
  echo "Counted $(date -u +%Y-%m-%d) with $(valgrind --version), $(ldd --version | head -n1 | sed 's/^ldd //')," \
    "$(c++ --version | head -n1). Library: the default build (RelWithDebInfo, -O2 -g), static; program: PIE, -O2."
  echo "Instructions per token of the user loop (copy, split, strlen of each token), less copying the lines."
  echo "escaped: one escaped delimiter a token; clean: the same token without it, the escape set;"
  echo "floor: the least an escaped token costs, the clean token and the move of the rest (strlen, memmove)."
  echo
  echo "| token bytes | delimiters | plain definition | stresep | / plain | stresep, clean | escaped / clean | floor | floor / plain | floor / clean |"
  echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  for delim in ',' ',;:'; do
    for len in 4 8 16 32 64; do
      read -r none n < <(count user none "$len" "$delim")
      read -r lit _ < <(count user literal "$len" "$delim")
      read -r ours _ < <(count user stresep "$len" "$delim")
      read -r clean _ < <(count user clean "$len" "$delim")
      read -r floor _ < <(count user floor "$len" "$delim")
      python3 -c "
none, n, lit, ours, clean, floor = $none, $n, $lit, $ours, $clean, $floor
l, o, c, f = (lit - none) / n, (ours - none) / n, (clean - none) / n, (floor - none) / n
print('| $len | ${#delim} | %.1f | %.1f | %.2f | %.1f | %.2f | %.1f | %.2f | %.2f |' % (l, o, o / l, c, o / c, f, f / l, f / c))"
    done
  done
} >"$out"
cat "$out"
