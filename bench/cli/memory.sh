#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Time and peak memory (maximum resident set, from GNU time) of stresep-split
# against GNU cut and Python's csv module (bench/cli/python_cut.py) on:
#   records  short records with escapes (bench/cli/records.py), -f 2;
#   long     one line of "xx," repeated (2.2 GB), its last field;
#   escaped  one line of "ab\,cd,e" repeated (110 MB), -f 2;
#   zeros    head -c 1000000000 /dev/zero through a pipe, -f 1: one NUL-led
#            line, of which nothing after the first NUL is needed;
#   field    one line that is one field of 100 MB, -f 1: a field longer than
#            the buffer costs about its own length.
# Each figure is the median of RUNS (3) runs; output to /dev/null. Prints a
# table; with --write, also puts it in bench/results/cli.md, after the
# hyperfine table of bench/cli/run.sh (replacing an older one).
#
#   bench/cli/memory.sh [--write]      (RECORDS_MB=200 LONG_MB=2200 ESCAPED_MB=110
#                                       ZEROS_MB=1000 FIELD_MB=100 RUNS=3;
#                                       PYTHON=0 skips Python)
set -euo pipefail
cd "$(dirname "$0")/../.."
write=false
if [ "${1:-}" = --write ]; then
  write=true
fi
records_mb=${RECORDS_MB:-200} long_mb=${LONG_MB:-2200} escaped_mb=${ESCAPED_MB:-110}
zeros_mb=${ZEROS_MB:-1000} field_mb=${FIELD_MB:-100} runs=${RUNS:-3}

cmake -S . -B out/cli -G Ninja -DSTRESEP_BUILD_TESTS=OFF >/dev/null
cmake --build out/cli --target stresep-split >/dev/null
split=out/cli/tools/stresep-split/stresep-split
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/cli/records.py $((records_mb * 1000000)) >"$work/records"
# line PATTERN MB: one line of PATTERN repeated to MB megabytes (10^6 bytes).
line() {
  python3 -c 'import sys
p, n = sys.argv[1].encode(), int(sys.argv[2]) * 10**6
chunk = p * (2**20 // len(p))
out = sys.stdout.buffer
while n >= len(chunk):
    out.write(chunk)
    n -= len(chunk)
out.write((p * (n // len(p) + 1))[:n] + b"\n")' "$1" "$2"
}
line 'xx,' "$long_mb" >"$work/long"
line 'ab\,cd,e' "$escaped_mb" >"$work/escaped"
line 'x' "$field_mb" >"$work/field"
long_field=$((long_mb * 1000000 / 3 + 1))

# measure INPUT COMMAND...: "seconds KiB status", the medians of RUNS runs of
# COMMAND on INPUT (a file, or "zeros" for the pipe from /dev/zero).
measure() {
  local input=$1
  shift
  for _ in $(seq "$runs"); do
    local rc=0
    if [ "$input" = zeros ]; then
      head -c $((zeros_mb * 1000000)) /dev/zero |
        /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || rc=$?
    else
      /usr/bin/time -f '%e %M' -o "$work/time" "$@" <"$input" >/dev/null 2>"$work/err" || rc=$?
    fi
    echo "$(tail -n 1 "$work/time") $rc"
  done | sort -n | awk '{ t[NR] = $1; m[NR] = $2; s[NR] = $3 } END {
    n = int((NR + 1) / 2); print t[n], m[n], s[n] }'
}

rows=""
# row NAME INPUT COMMAND...
row() {
  local name=$1 input=$2
  shift 2
  read -r s kib rc < <(measure "$input" "$@")
  local note=""
  [ "$rc" = 0 ] || note=" (status $rc: $(head -n 1 "$work/err" | cut -c 1-70))"
  rows+="| $name | \`$(basename "$1") ${*:2}\`$note | $s | $(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }') |"$'\n'
  echo "$name: $* : $s s, $kib KiB$note" >&2
}

python=${PYTHON:-1}
row "records, ${records_mb} MB" "$work/records" "$split" -f 2
row "records, ${records_mb} MB" "$work/records" cut -d, -f2
((python)) && row "records, ${records_mb} MB" "$work/records" python3 bench/cli/python_cut.py /dev/stdin
row "long line, ${long_mb} MB" "$work/long" "$split" -f "$long_field"
row "long line, ${long_mb} MB" "$work/long" cut -d, -f"$long_field"
row "escaped line, ${escaped_mb} MB" "$work/escaped" "$split" -f 2
row "escaped line, ${escaped_mb} MB" "$work/escaped" cut -d, -f2
((python)) && row "escaped line, ${escaped_mb} MB" "$work/escaped" python3 bench/cli/python_cut.py /dev/stdin
row "zeros, ${zeros_mb} MB" zeros "$split" -f 1
row "zeros, ${zeros_mb} MB" zeros cut -d, -f1
row "one field, ${field_mb} MB" "$work/field" "$split" -f 1
row "one field, ${field_mb} MB" "$work/field" cut -d, -f1

table="## Time and peak memory

bench/cli/memory.sh on $(uname -m), $(date -u +%Y-%m-%d): the median of $runs runs
of each command (GNU time: elapsed seconds, maximum resident set), input from a
file (zeros: from a pipe), output to /dev/null; stresep-split in the default
build (RelWithDebInfo). cut prints field 2 of the escaped line wrongly (it
knows no escapes); Python's csv is not run on the ${long_mb} MB line, whose
$((long_field / 1000000)) M fields it would hold as one list.

| input | command | s | peak MiB |
|---|---|---:|---:|
${rows}"
printf '%s' "$table"
if $write; then
  results=bench/results/cli.md
  if grep -q '^## Time and peak memory' "$results"; then
    sed -i '/^## Time and peak memory/,$d' "$results"
  fi
  printf '\n%s' "$table" >>"$results"
fi
