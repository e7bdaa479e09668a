#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Where a token's instructions go, for the cells the launch benchmark finds
# above strsep: the C library's scan (strcspn, strchrnul, memchr, strlen) and
# the rest, the routine's fixed part, for strsep and for stresep, counted by
# callgrind (bench/launch/count_driver.cpp, the default build's static
# library). strsep's fixed part includes the program's own loop, as ours does.
#
#   bash bench/launch/floor.sh [--out=FILE]   (default bench/results/floor.md)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=bench/results/floor.md
. bench/launch/count_driver.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Prints "total library" instructions of one run.
split_counts() {
  valgrind --tool=callgrind --callgrind-out-file="$tmp/cg" --log-file="$tmp/log" \
    "$build/count-driver" "$@" >/dev/null
  total=$(sed -n 's/.*Collected : //p' "$tmp/log")
  lib=$(callgrind_annotate --auto=no --inclusive=no "$tmp/cg" 2>/dev/null |
    awk '/__(strcspn|strchrnul|memchr|strlen)_/ { gsub(",", "", $1); s += $1 } END { print s + 0 }')
  echo "$total $lib"
}

{
  echo "Counted $(date -u +%Y-%m-%d) with $(valgrind --version); library RelWithDebInfo (-O2 -g), program PIE -O2."
  echo "Instructions per token, long line of letters. scan: in the C library's strcspn, strchrnul, memchr"
  echo "and strlen; fixed: the rest (the routine, with its own vector search of the token, and the"
  echo "program's loop). The floor: strsep's scan and fixed part, plus what the routine must add (below)."
  echo "(The building of the text, run alone, is subtracted from both.)"
  echo
  echo "| cell | strsep scan | strsep fixed | stresep scan | stresep fixed | stresep / strsep |"
  echo "|---|---:|---:|---:|---:|---:|"
  for len in 1 16 64 256; do
    for delim in , ',;:'; do
      for esc in 0 37; do
        [[ $delim == , && $esc == 0 ]] && continue
        read -r none nl < <(split_counts none long letters "$len" "$delim" "$esc")
        n=$("$build/count-driver" none long letters "$len" "$delim" "$esc")
        read -r s sl < <(split_counts strsep long letters "$len" "$delim" "$esc")
        read -r t tl < <(split_counts stresep long letters "$len" "$delim" "$esc")
        python3 -c "
none, nl, n, s, sl, t, tl = $none, $nl, $n, $s, $sl, $t, $tl
ss, sf = (sl - nl) / n, (s - none - sl + nl) / n
ts, tf = (tl - nl) / n, (t - none - tl + nl) / n
print('| len$len/delims${#delim}/%s | %.1f | %.1f | %.1f | %.1f | %.2f |' % (
    'esc0' if $esc == 0 else 'esc-absent', ss, sf, ts, tf, (ts + tf) / (ss + sf)))"
      done
    done
  done
} >"$out"
cat "$out"
