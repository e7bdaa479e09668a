#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Times stresep-split on one long line full of escapes ("ab\,cd,e" repeated)
# and on an escape-free line of the same shape ("abx,cd,e"), at several sizes:
# the time must grow with the length of the line, not with its square.
# Prints a table; with --write, also writes it to bench/results/long-line.md.
#
#   bench/cli/long_line.sh [--write] [MEGABYTES...]    (default: 1 2 4 10)
#   SPLIT=path/to/stresep-split bench/cli/long_line.sh  (another build)
set -euo pipefail
cd "$(dirname "$0")/../.."
write=false
if [ "${1:-}" = --write ]; then
  write=true
  shift
fi
sizes=("$@")
((${#sizes[@]})) || sizes=(1 2 4 10)

if [ -z "${SPLIT:-}" ]; then
  cmake -S . -B out/cli -G Ninja -DSTRESEP_BUILD_TESTS=OFF >/dev/null
  cmake --build out/cli --target stresep-split >/dev/null
  SPLIT=out/cli/tools/stresep-split/stresep-split
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# line PATTERN MB: one line of PATTERN repeated to MB megabytes (10^6 bytes).
line() {
  python3 -c 'import sys; p, n = sys.argv[1].encode(), int(sys.argv[2]) * 10**6
sys.stdout.buffer.write((p * (n // len(p) + 1))[:n] + b"\n")' "$1" "$2"
}

runs=${RUNS:-7}
# seconds FILE: the median and the worst of RUNS (7) runs of the program on
# FILE, in seconds.
seconds() {
  local t
  for _ in $(seq "$runs"); do
    t=$( { TIMEFORMAT=%R; time "$SPLIT" "$1" >/dev/null; } 2>&1)
    echo "$t"
  done | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)], t[NR] }'
}

table="| MB | with escapes, median (s) | worst | escape-free, median (s) | worst | ratio, median | worst |
|---:|---:|---:|---:|---:|---:|---:|"
for mb in "${sizes[@]}"; do
  line 'ab\,cd,e' "$mb" >"$work/escapes"
  line 'abx,cd,e' "$mb" >"$work/plain"
  read -r esc esc_worst < <(seconds "$work/escapes")
  read -r plain plain_worst < <(seconds "$work/plain")
  ratio=$(awk -v a="$esc" -v b="$plain" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  worst=$(awk -v a="$esc_worst" -v b="$plain_worst" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  table+=$'\n'"| $mb | $esc | $esc_worst | $plain | $plain_worst | $ratio | $worst |"
  echo "$mb MB: $esc s with escapes, $plain s without (medians)" >&2
done

header="One line of \`ab\\,cd,e\` (with escapes) or \`abx,cd,e\` (without) repeated,
split by \`stresep-split\` (default build: RelWithDebInfo, -O2 -g) to standard output
sent to /dev/null; median and worst of $runs runs, on $(uname -m), $(date -u +%Y-%m-%d)."
printf '%s\n\n%s\n' "$header" "$table"
if $write; then
  printf '%s\n\n%s\n' "$header" "$table" >bench/results/long-line.md
fi
