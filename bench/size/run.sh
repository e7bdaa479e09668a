#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The size of the routine's code: compiles lib/libc/string/stresep.cpp, the
# routine's one object, for each platform at -O2 (the speed-first build, which
# takes the platform's scan) and at -Os (the size-first build, which takes the
# compact routine), and prints a Markdown table of the bytes of its .text
# sections (all of them: .text, .text.unlikely, ...), then the compilers and
# flags. Each object is compiled as the project builds it: C++20, no
# exceptions or RTTI, position-independent where the platform links shared
# libraries (x86-64 also with -fno-plt, as CMakeLists.txt has it).
#
#   bench/size/run.sh [--check] [--against REV]
#     --check        fails unless -Os is at most 256 B on Cortex-M3 and at
#                    most 512 B on PowerPC (both compilers are then required)
#     --against REV  also compares each platform's -O2 object, instruction by
#                    instruction (objdump -d), with the one built from the
#                    routine's files at git revision REV
#
# A platform whose compiler is missing is shown as "—".
set -euo pipefail
cd "$(dirname "$0")/../.."
check=false against=
while (($#)); do
  case $1 in
  --check) check=true ;;
  --against) against=${2:?--against needs a revision} && shift ;;
  *) echo "usage: $0 [--check] [--against REV]" >&2 && exit 2 ;;
  esac
  shift
done

# NAME|COMPILER|FLAGS.
platforms=(
  "PowerPC|powerpc-linux-gnu-g++|-fPIC"
  "Cortex-M3|arm-none-eabi-g++|-mcpu=cortex-m3 -mthumb"
  "x86-64|g++|-fPIC -fno-plt"
  "aarch64|aarch64-linux-gnu-g++|-fPIC"
  "armhf|arm-linux-gnueabihf-g++|-fPIC"
  "riscv64|riscv64-linux-gnu-g++|-fPIC"
)
bounds=([0]=512 [1]=256) # -Os, by index in platforms
levels=(-O2 -Os)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# COMPILER FLAGS LEVEL OBJECT [TREE]: compiles the routine of TREE (this one
# by default).
compile() {
  local tree=${5:-.}
  # shellcheck disable=SC2086 # flags are words
  "$1" -std=c++20 -fno-exceptions -fno-rtti -I"$tree"/lib/libc/string -I"$tree"/include $2 "$3" \
    -c "$tree"/lib/libc/string/stresep.cpp -o "$4"
}
# COMPILER FLAGS LEVEL: the bytes of the object's .text sections.
text_bytes() {
  compile "$@" "$work/stresep.o"
  LC_ALL=C size -A "$work/stresep.o" | awk '$1 ~ /^\.text/ { n += $2 } END { print n + 0 }'
}

declare -A bytes
header="| build |" rule="|---|"
for i in "${!platforms[@]}"; do
  IFS='|' read -r name cxx flags <<<"${platforms[i]}"
  header+=" $name |" rule+="---:|"
  for level in "${levels[@]}"; do
    if command -v "$cxx" >/dev/null; then
      bytes[$i$level]=$(text_bytes "$cxx" "$flags" "$level")
    else
      bytes[$i$level]=
    fi
  done
done

echo "$header"
echo "$rule"
for level in "${levels[@]}"; do
  row="| \`$level\` |"
  for i in "${!platforms[@]}"; do
    n=${bytes[$i$level]}
    [[ -n $n ]] && row+=" $(sed -E ':a; s/([0-9])([0-9]{3})($|,)/\1,\2\3/; ta' <<<"$n") B |" || row+=" — |"
  done
  echo "$row"
done
echo
echo "Compilers and flags (each with -std=c++20 -fno-exceptions -fno-rtti and the level):"
for p in "${platforms[@]}"; do
  IFS='|' read -r name cxx flags <<<"$p"
  command -v "$cxx" >/dev/null || { echo "- $name: $cxx not installed"; continue; }
  echo "- $name: $("$cxx" --version | head -n1) $flags"
done

status=0
if [[ -n $against ]]; then
  echo
  mkdir "$work/then"
  git archive "$against" lib include | tar -x -C "$work/then"
  for p in "${platforms[@]}"; do
    IFS='|' read -r name cxx flags <<<"$p"
    command -v "$cxx" >/dev/null || continue
    objdump=${cxx%g++}objdump
    [[ $cxx == g++ ]] && objdump=objdump
    compile "$cxx" "$flags" -O2 "$work/now.o"
    compile "$cxx" "$flags" -O2 "$work/then.o" "$work/then"
    # Past the file name, which differs.
    if cmp -s <("$objdump" -d "$work/now.o" | tail -n +3) <("$objdump" -d "$work/then.o" | tail -n +3); then
      echo "$name -O2: the same instructions as at $against"
    else
      echo "FAIL: $name -O2: the instructions differ from those at $against" >&2
      status=1
    fi
  done
fi

$check || exit "$status"
for i in "${!bounds[@]}"; do
  name=${platforms[i]%%|*}
  n=${bytes[$i-Os]}
  if [[ -z $n ]]; then
    echo "FAIL: no compiler for $name" >&2
    status=1
  elif ((n > bounds[i])); then
    echo "FAIL: $name -Os: $n B, more than ${bounds[i]} B" >&2
    status=1
  else
    echo "$name -Os: $n B, within ${bounds[i]} B"
  fi
done
exit "$status"
