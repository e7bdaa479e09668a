#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Counts the instructions that splitting costs on a target: builds the cost
# driver for it (the default build, the target's C library linked
# statically), runs every cell under qemu-user logging one line per guest
# instruction, counts the lines as they stream, and subtracts a run that only
# builds the input.
#
#   bench/target/run.sh [--arch ARCH] [--quick] [--cmake SETTING]...
#     --arch ppc      32-bit big-endian PowerPC, the target (the default):
#                     preset ppc-bench, writes bench/results/target.md
#     --arch aarch64  64-bit Arm: preset aarch64-bench, writes
#                     bench/results/target-aarch64.md
#     --arch musl     x86-64 with musl (musl-tools): preset musl, the driver
#                     file_driver.cpp linked with musl's libc, counted under
#                     qemu-x86_64; each scan forced (STRESEP_SCAN), each in a
#                     table of its own, in bench/results/target-musl.md
#     --quick         a few cells (CI); writes nothing
#     --user          the user loop instead (shapes::user_loop: lines of 8
#                     tokens of 4 to 64 bytes, one escaped delimiter a token,
#                     copied, split and their lengths summed) against the
#                     plain definition, the same tokens without the escape
#                     and the floor (the clean token and the move of the
#                     rest, the least of three ways: the C library's, a word
#                     move, a byte loop); writes bench/results/user-ARCH.md
#                     (ppc, aarch64)
#     --cmake SETTING an extra cache setting (e.g. -DSTRESEP_SCAN=byte_loop; may be
#                     repeated), in a build directory of its own; writes nothing
#
# Fails if a routine splits a cell into the wrong number of tokens; sets no
# threshold on the figures.
set -euo pipefail
cd "$(dirname "$0")/../.."
arch=ppc quick=false user=false extra=() dumper=''
while (($#)); do
  case $1 in
  --arch) arch=${2:?--arch needs a value} && shift ;;
  --quick) quick=true ;;
  --user) user=true ;;
  --cmake) extra+=("${2?--cmake needs a value}") && shift ;;
  *) echo "usage: $0 [--arch ppc|aarch64|musl] [--quick] [--user] [--cmake SETTING]..." >&2 && exit 2 ;;
  esac
  shift
done
variant=
((${#extra[@]})) && variant=-$(printf '%s\n' "${extra[@]}" | md5sum | cut -c1-8)

# The musl library's scans, one table each.
musl_scans=(byte_loop libc_search lane_compare)

case $arch in
ppc | aarch64)
  preset=$arch-bench
  triple=$([[ $arch == ppc ]] && echo powerpc-linux-gnu || echo aarch64-linux-gnu)
  qemu=("qemu-$arch" -L "/usr/$triple")
  out=bench/results/target$([[ $arch == ppc ]] || echo "-$arch").md
  dir=out/$preset$variant
  cmake --preset "$preset" -B "$dir" "${extra[@]}" >/dev/null
  cmake --build "$dir" --target stresep_cost >/dev/null
  driver=$dir/bench/stresep_cost
  ;;
musl)
  if ((${#extra[@]} == 0)) && ! $quick; then
    # Both scans, then one file.
    tables=()
    for s in "${musl_scans[@]}"; do
      tables+=("$s" "$("$0" --arch musl --cmake "-DSTRESEP_SCAN=$s")")
    done
    out=bench/results/target-musl.md
    {
      echo "# Instructions executed with musl"
      echo
      echo "x86-64 with musl $(dpkg-query -W -f='${Version}' musl-dev), counted under qemu-x86_64 ($(qemu-x86_64 --version | head -n1 | sed 's/^qemu-x86_64 //'))"
      echo "with \`-singlestep -d nochain,exec\`, less a run that only reads the input. The library"
      echo "built with musl's headers (preset musl: $(gcc --version | head -n1), RelWithDebInfo, -O2 -g), the driver"
      echo "(bench/target/file_driver.cpp) linked statically with musl's libc; the input is written"
      echo "by \`stresep_cost dump\`, as the other targets build it. No column for the plain definition:"
      echo "the driver has no C++ library to build it with. Ratios below 1: stresep runs fewer instructions."
      echo "Measured $(date -u +%Y-%m-%d); \`bench/target/run.sh --arch musl\` reproduces it."
      for ((i = 0; i < ${#tables[@]}; i += 2)); do
        echo
        echo "## The ${tables[i]} scan"
        echo
        sed '/^every routine/d' <<<"${tables[i + 1]}"
      done
    } >"$out"
    echo "wrote $out"
    exit 0
  fi
  command -v musl-gcc >/dev/null || {
    echo "--arch musl needs musl-gcc (Debian's musl-tools)" >&2
    exit 1
  }
  qemu=(qemu-x86_64)
  dir=out/musl-bench$variant
  # Preset musl: the library built with musl's headers; no C++ runtime.
  cmake --preset musl -B "$dir" -DSTRESEP_BUILD_BENCHMARKS=ON "${extra[@]}" >/dev/null
  cmake --build "$dir" --target stresep_file_cost >/dev/null
  driver=$dir/bench/stresep_file_cost
  # The input, written by the host's build of the cost driver.
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target stresep_cost >/dev/null
  dumper=out/bench/bench/stresep_cost
  ;;
*)
  echo "unknown arch $arch: ppc, aarch64 or musl" >&2
  exit 2
  ;;
esac

# Prints "instructions tokens bytes" for one routine on one cell.
count() {
  local out n args=("$@") input=
  out=$(mktemp)
  if [[ -n $dumper ]]; then
    input=$(mktemp)
    "$dumper" dump "${@:2}" >"$input"
    args=("$1" "$input")
  fi
  n=$($qemu_cmd -singlestep -d nochain,exec "$driver" "${args[@]}" 2>&1 >"$out" |
    grep -c '^Trace') || true
  rm -f ${input:+"$input"}
  if ! read -r tokens expected bytes <"$out" || [[ $tokens != "$expected" ]]; then
    echo "stresep_cost $*: split into ${tokens:-no} tokens, not ${expected:-?}" >&2
    rm -f "$out"
    return 1
  fi
  rm -f "$out"
  echo "$n $tokens $bytes"
}
export -f count
export qemu_cmd="${qemu[*]}" driver dumper

if $user; then
  [[ $arch != musl ]] || { echo "--user: ppc or aarch64" >&2 && exit 2; }
  # Every run, in parallel: "len delims routine mode instructions tokens".
  for len in 4 8 16 32 64; do
    for delims in 1 3; do
      for r in "none user" "literal user" "stresep user" "stresep user-clean" \
        "stresep user-floor" "stresep user-floor-words" "stresep user-floor-bytes"; do
        echo "$len $delims $r"
      done
    done
  done >"$dir/user.todo"
  # shellcheck disable=SC2016 # expanded by the inner shell
  xargs -P "${STRESEP_COST_JOBS:-$(nproc)}" -L1 bash -c \
    'n=$(count "$2" letters "$0" "$1" "$3") && echo "$0 $1 $2 $3 $n"' <"$dir/user.todo" >"$dir/user.runs"
  [[ $(wc -l <"$dir/user.runs") == 70 ]] || { echo "some runs failed" >&2 && exit 1; }
  table="| token bytes | delimiters | plain definition | stresep | / plain | stresep, clean | escaped / clean | floor | its move | floor / plain | floor / clean |
|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|---:|
$(awk '{ n[$1 " " $2 " " $3 " " $4] = $5; tok[$1 " " $2] = $6; cells[$1 " " $2] = 1 }
  END {
    for (c in cells) {
      base = n[c " none user"]; t = tok[c]
      lit = (n[c " literal user"] - base) / t; ours = (n[c " stresep user"] - base) / t
      clean = (n[c " stresep user-clean"] - base) / t
      floor = (n[c " stresep user-floor"] - base) / t; how = "C library"
      words = (n[c " stresep user-floor-words"] - base) / t
      bytes = (n[c " stresep user-floor-bytes"] - base) / t
      if (words < floor) { floor = words; how = "words" }
      if (bytes < floor) { floor = bytes; how = "bytes" }
      split(c, k, " ")
      printf "| %d | %d | %.1f | %.1f | %.2f | %.1f | %.2f | %.1f | %s | %.2f | %.2f |\n", k[1], k[2], lit, ours, ours / lit, clean, ours / clean, floor, how, floor / lit, floor / clean
    }
  }' "$dir/user.runs" | sort -t'|' -k3,3n -k2,2n)"
  echo "$table"
  ((${#extra[@]} == 0)) || exit 0
  out=bench/results/user-$arch.md
  {
    echo "# The user loop over short escaped tokens, on $arch"
    echo
    echo "Instructions per token, counted under ${qemu[0]} ($(${qemu[0]} --version | head -n1 | sed "s/^${qemu[0]} //"))"
    echo "with \`-singlestep -d nochain,exec\`, less a run that only copies the lines. Build: the default"
    echo "(RelWithDebInfo, -O2 -g), $("$triple-g++" --version | head -n1), the target C library linked"
    echo "statically. Lines of 8 tokens of letters, copied into a buffer, split whole, each token's"
    echo "\`strlen\` taken; one escaped delimiter a token, or (clean) the same token without it."
    echo "floor: the least an escaped token costs, the clean token and, past it, the move of the rest"
    echo "of the line by one byte (shapes::user_loop<true>), the least of three ways (its move): the C"
    echo "library's \`strlen\` and \`memmove\`, \`strlen\` and a word move, or a byte loop."
    echo "Measured $(date -u +%Y-%m-%d); \`bench/target/run.sh --arch $arch --user\` reproduces it."
    echo
    echo "$table"
  } >"$out"
  echo "wrote $out"
  exit 0
fi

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

# The plain definition is measured where there are escapes, strsep where there
# are none; musl's driver has no plain definition.
routines() {
  local cell=$1
  echo none stresep
  if [[ $cell != *esc-16* ]]; then
    echo strsep
  elif [[ $arch != musl ]]; then
    echo literal
  fi
}

# Every run, in parallel: one line "cell|routine|instructions tokens bytes".
results=$(mktemp)
for cell in "${cells[@]}"; do
  for routine in $(routines "$cell"); do
    echo "$cell|$routine"
  done
done >"$results.todo"
runs=$(wc -l <"$results.todo")
# shellcheck disable=SC2016 # expanded by the inner shell
xargs -P "${STRESEP_COST_JOBS:-$(nproc)}" -I{} bash -c \
  'IFS="|" read -r c r <<<"{}"; n=$(count $r $c) && echo "$c|$r|$n"' \
  <"$results.todo" >"$results"
rm -f "$results.todo"
if [[ $(wc -l <"$results") != "$runs" ]]; then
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
      } else if ((c "|literal") in n) {
        lit = n[c "|literal"] - base
        printf " | | %.0f | %.3f |\n", lit / tok[c], ours / lit
      } else
        printf " | | | |\n"
    }
  }' "$results" | sort -t'|' -k5,5 -k2,2 -k3,3n -k4,4n)
table="| text | token bytes | delimiters | mode | stresep instr/byte | stresep instr/token | strsep instr/token | / strsep | literal instr/token | / literal |
|---|---:|---:|---|---:|---:|---:|---:|---:|---:|
$rows"
rm -f "$results"
echo "$table"
if $quick || ((${#extra[@]})); then
  echo "every routine split every cell into the right number of tokens"
  exit 0
fi

if [[ $arch == ppc ]]; then
  what="32-bit big-endian PowerPC"
  libc=libc6-powerpc-cross
else
  what="64-bit Arm (AArch64)"
  libc=libc6-arm64-cross
fi
{
  echo "# Instructions executed on the target"
  echo
  echo "$what, counted under ${qemu[0]} ($(${qemu[0]} --version | head -n1 | sed "s/^${qemu[0]} //"))"
  echo "with \`-singlestep -d nochain,exec\`, less a run that only builds the input. Build: the"
  echo "default (RelWithDebInfo, -O2 -g), $("$triple-g++" --version | head -n1); the target C"
  echo "library (glibc $(dpkg-query -W -f='${Version}' $libc 2>/dev/null || echo '?')) linked statically."
  echo "Lines of 16 tokens; \`esc-absent\` passes \`%\` as the escape and the text holds none;"
  echo "\`esc-16\` holds 16 escaped delimiters per 64-byte token. Ratios below 1: stresep runs fewer instructions."
  echo "Measured $(date -u +%Y-%m-%d); \`bench/target/run.sh$([[ $arch == ppc ]] || echo " --arch $arch")\` reproduces it."
  echo
  echo "$table"
} >"$out"
echo "wrote $out"
