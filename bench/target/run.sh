#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Counts the instructions that splitting costs on the PowerPC target: builds
# the cost driver for it (preset ppc-bench: the default build, the target's C
# library linked statically), runs every cell under qemu-ppc logging one line
# per guest instruction, counts the lines as they stream, and subtracts a run
# that only builds the input. Writes bench/results/target.md.
#
#   bench/target/run.sh           the whole grid
#   bench/target/run.sh --quick   a few cells (CI); writes nothing
#
# Fails if a routine splits a cell into the wrong number of tokens; sets no
# threshold on the figures.
set -euo pipefail
cd "$(dirname "$0")/../.."
quick=false
[[ ${1:-} == --quick ]] && quick=true

cmake --preset ppc-bench >/dev/null
cmake --build --preset ppc-bench --target stresep_cost >/dev/null
driver=out/ppc-bench/bench/stresep_cost

# Prints "instructions tokens bytes" for one routine on one cell.
count() {
  local out n
  out=$(mktemp)
  n=$(qemu-ppc -L /usr/powerpc-linux-gnu -singlestep -d nochain,exec "$driver" "$@" 2>&1 >"$out" |
    grep -c '^Trace') || true
  if ! read -r tokens expected bytes <"$out" || [[ $tokens != "$expected" ]]; then
    echo "stresep_cost $*: split into ${tokens:-no} tokens, not ${expected:-?}" >&2
    rm -f "$out"
    return 1
  fi
  rm -f "$out"
  echo "$n $tokens $bytes"
}
export -f count
export driver

if $quick; then
  cells=("letters 8 1 esc-absent" "prose 64 3 esc-absent" "letters 64 1 esc-16")
else
  cells=()
  for text in letters prose; do
    for len in 2 8 16 64 256 1024; do
      for delims in 1 3; do
        for mode in esc0 esc-absent; do
          cells+=("$text $len $delims $mode")
        done
      done
    done
  done
  for text in letters prose; do
    cells+=("$text 64 1 esc-16" "$text 64 3 esc-16")
  done
fi

# Every run, in parallel: one line "cell|routine|instructions tokens bytes".
results=$(mktemp)
for cell in "${cells[@]}"; do
  for routine in none stresep strsep literal; do
    # strsep has no escapes, and the plain definition is measured where they are
    [[ $routine == literal && $cell != *esc-16* ]] && continue
    [[ $routine == strsep && $cell == *esc-16* ]] && continue
    echo "$cell|$routine"
  done
done | xargs -P "$(nproc)" -I{} bash -c 'IFS="|" read -r c r <<<"{}"; n=$(count $r $c) && echo "$c|$r|$n"' \
  >"$results"
if [[ $(wc -l <"$results") != "$(( ${#cells[@]} * 3 ))" ]]; then
  echo "some runs failed" >&2
  exit 1
fi

rows=$(awk -F'|' '
  { split($3, f, " "); n[$1 "|" $2] = f[1]; tok[$1] = f[2]; bytes[$1] = f[3]; cells[$1] = 1 }
  END {
    for (c in cells) {
      split(c, k, " ")
      base = n[c "|none"]; ours = n[c "|stresep"] - base
      printf "| %s | %d | %d | %s | %.2f | %.0f |", k[1], k[2], k[3], k[4], ours / bytes[c], ours / tok[c]
      if ((c "|strsep") in n) {
        peer = n[c "|strsep"] - base
        printf " %.0f | %.2f | | |\n", peer / tok[c], ours / peer
      } else {
        lit = n[c "|literal"] - base
        printf " | | %.0f | %.3f |\n", lit / tok[c], ours / lit
      }
    }
  }' "$results" | sort -t'|' -k5,5 -k2,2 -k3,3n -k4,4n)
table="| text | token bytes | delimiters | mode | stresep instr/byte | stresep instr/token | strsep instr/token | / strsep | literal instr/token | / literal |
|---|---:|---:|---|---:|---:|---:|---:|---:|---:|
$rows"
rm -f "$results"
echo "$table"
$quick && { echo "every routine split every cell into the right number of tokens"; exit 0; }

{
  echo "# Instructions executed on the target"
  echo
  echo "32-bit big-endian PowerPC, counted under qemu-ppc ($(qemu-ppc --version | head -n1 | sed 's/^qemu-ppc //'))"
  echo "with \`-singlestep -d nochain,exec\`, less a run that only builds the input. Build: the"
  echo "default (RelWithDebInfo, -O2 -g), $(powerpc-linux-gnu-g++ --version | head -n1); the target C"
  echo "library (glibc $(dpkg-query -W -f='${Version}' libc6-powerpc-cross 2>/dev/null || echo '?')) linked statically."
  echo "Lines of 16 tokens; \`esc-absent\` passes \`%\` as the escape and the text holds none;"
  echo "\`esc-16\` holds 16 escaped delimiters per 64-byte token. Ratios below 1: stresep runs fewer instructions."
  echo "Measured $(date -u +%Y-%m-%d); \`bench/target/run.sh\` reproduces it."
  echo
  echo "$table"
} >bench/results/target.md
echo "wrote bench/results/target.md"
