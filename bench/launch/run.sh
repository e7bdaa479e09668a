#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The launch benchmark: stresep as users get it. Builds the project's default
# configuration (cmake -S . -B out/x -G Ninja: RelWithDebInfo, -O2 -g), links
# bench/launch/launch_bench.cpp into two PIE programs, one with the shared and
# one with the static library, and starts each many times, pinned to one core:
# first quiet (nothing else of ours on the core), then loaded (a busy loop
# pinned to each of the load cores). Writes the launches' figures and a table of
# the median and the worst launch of each condition per cell.
#
#   bash bench/launch/run.sh [--quick] [--launches=N] [--cpu=N] [--load=N,N,...]
#                            [--out=FILE] [-- ARGS FOR THE PROGRAM]
#
# Defaults: 8 launches of each program per condition, cpu 12, load 13,14 (the
# cores kept for timing on the development machine), bench/results/launch.md
# with its raw figures beside it (launch.tsv). --quick: 2 launches of a small
# grid, for CI.
set -euo pipefail
cd "$(dirname "$0")/../.."

launches=8 cpu=12 load=13,14 out=bench/results/launch.md quick=()
args=()
while (($#)); do
  case $1 in
  --quick) quick=(--quick) launches=2 ;;
  --launches=*) launches=${1#*=} ;;
  --cpu=*) cpu=${1#*=} ;;
  --load=*) load=${1#*=} ;;
  --out=*) out=${1#*=} ;;
  --)
    shift
    args=("$@")
    break
    ;;
  *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done

build=out/x
cmake -S . -B "$build" -G Ninja -DSTRESEP_BUILD_TESTS=OFF -DSTRESEP_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" --target stresep stresep_static >/dev/null
flags=$(sed -n 's/^CMAKE_CXX_FLAGS_RELWITHDEBINFO:STRING=//p' "$build/CMakeCache.txt")
# As a Debian program is built by default: PIE, -O2.
cxx=(c++ -std=c++20 -O2 -g -fPIE -pie -Wall -Wextra -Iinclude -Ibench -Itests bench/launch/launch_bench.cpp)
"${cxx[@]}" -o "$build/launch-shared" -L"$build" -lstresep -Wl,-rpath,"$PWD/$build"
"${cxx[@]}" -o "$build/launch-static" "$build/libstresep.a"
[[ $(ldd "$build/launch-shared") == *"$PWD/$build/libstresep.so"* ]] ||
  { echo "launch-shared does not load the project's shared library" >&2; exit 1; }

raw=${out%.md}.tsv
tmp=$(mktemp -d)
loaders=()
stop_load() {
  for p in ${loaders[@]+"${loaders[@]}"}; do kill "$p" 2>/dev/null || true; done
  for p in ${loaders[@]+"${loaders[@]}"}; do wait "$p" 2>/dev/null || true; done
  loaders=()
}
trap 'stop_load; rm -rf "$tmp"' EXIT

start=$(date +%s)
printf 'condition\tlibrary\tlaunch\tcell\tratio\tours\tpeer\tunit\n' >"$raw"
for condition in quiet loaded; do
  if [[ $condition == loaded ]]; then
    IFS=, read -ra cores <<<"$load"
    for c in ${cores[@]+"${cores[@]}"}; do
      taskset -c "$c" bash -c 'while :; do :; done' &
      loaders+=($!)
    done
    sleep 1
  fi
  for ((i = 1; i <= launches; ++i)); do
    # Alternate which program goes first.
    libs=(shared static)
    ((i % 2)) || libs=(static shared)
    for lib in "${libs[@]}"; do
      taskset -c "$cpu" "$build/launch-$lib" ${quick[@]+"${quick[@]}"} ${args[@]+"${args[@]}"} >"$tmp/run"
      awk -v c="$condition" -v l="$lib" -v i="$i" 'BEGIN { OFS = "\t" } { print c, l, i, $0 }' \
        "$tmp/run" >>"$raw"
    done
  done
  stop_load
done
seconds=$(($(date +%s) - start))

{
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(lscpu | sed -n 's/^Model name: *//p' | head -n1)" \
    "($(nproc --all) cores; other users' load on other cores varies), $(ldd --version | head -n1 | sed 's/^ldd //'), $(c++ --version | head -n1)."
  echo "Library: the default build (RelWithDebInfo: $flags). Programs: PIE, -O2 -g, one with the" \
    "shared and one with the static library; $launches launches of each per condition, pinned to" \
    "core $cpu; loaded: a busy loop pinned to each of cores $load. ${seconds} s in all."
  echo "Ratio: stresep's best time over the peer's (strsep; Boost's escaped_list_separator for" \
    "records; the plain definition for records-plain and user/escaped; the same tokens without" \
    "their escape for user/vs-clean; in records-floor, strsep's over Boost's or the plain" \
    "definition's), both measured alternately in the same launch. Median and worst: over the" \
    "launches of both programs; the library of the worst launch in brackets."
  echo
  python3 bench/launch/summarize.py "$raw"
} >"$out"
echo "wrote $out and $raw (${seconds} s)"
