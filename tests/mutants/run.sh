#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Mutation check: each mutant in mutants.txt is a small edit of one of the
# routine's files that stands for a real fault. For each, the edit is applied
# to a copy of the source, only what depends on it is rebuilt, and the suite
# runs (the unit, differential, scan and bounds tests, then the example and
# symbol checks). Every mutant must be caught, and every edit must still
# apply: a mutant whose text is no longer in its file fails the check, so that
# it is updated. The copy is made afresh on each run, with new time stamps, so
# that a run never reuses objects built from a previous run's mutants.
#
#   tests/mutants/run.sh [NAME...]    all mutants, or the named ones
#
# Prints each mutant with the tests that caught it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
list=$root/tests/mutants/mutants.txt
routine_dir=lib/libc/string
jobs=$(nproc)
work=$root/out/mutants
mkdir -p "$work"

# --- The mutants, from the list: names, builds, reasons, texts.
names=() builds=() files=() whys=() froms=() tos=()
add_line() { # appends line $2 to the variable named $1, newline-separated
  local -n text=$1
  if [[ -z ${text+x} || -z $text ]]; then text=$2; else text+=$'\n'$2; fi
}
while IFS= read -r line || [[ -n $line ]]; do
  case $line in
  '== '*)
    read -r _ name build file <<<"$line"
    [[ -n $file ]] || { echo "mutants.txt: no file: $line" >&2; exit 2; }
    [[ $build =~ ^(host|target|no-strchrnul|size|portable)$ ]] ||
      { echo "mutants.txt: unknown build: $line" >&2; exit 2; }
    names+=("$name") builds+=("$build") files+=("$file") whys+=("") froms+=("") tos+=("")
    ;;
  'why: '*) whys[-1]=${line#why: } ;;
  'from: '*) add_line "froms[-1]" "${line#from: }" ;;
  'to: '*) add_line "tos[-1]" "${line#to: }" ;;
  '#'* | '') ;;
  *) echo "mutants.txt: cannot read: $line" >&2; exit 2 ;;
  esac
done <"$list"

selected=("$@")
wanted() {
  ((${#selected[@]} == 0)) && return 0
  local s
  for s in "${selected[@]}"; do [[ $s == "$1" ]] && return 0; done
  return 1
}

# --- A copy of the source, and one build of it per kind of build.
src=$work/src
rm -rf "$src"
mkdir -p "$src"
# -m: the copy's files are stamped now, newer than any object of a previous run.
(cd "$root" && tar -cf - --exclude=./out --exclude=./build --exclude=./.git .) | tar -xmf - -C "$src"

configure() { # BUILD DIR: configures and builds the suite for one kind of build
  local args=()
  case $1 in
  host) ;;
  target) args=("-DCMAKE_CXX_FLAGS=-funsigned-char -DSTRESEP_WORD_MOVE=1" -DSTRESEP_SCAN=byte_loop) ;;
  no-strchrnul) args=(-DSTRESEP_USE_STRCHRNUL=OFF) ;;
  size) args=(-DCMAKE_BUILD_TYPE=MinSizeRel) ;;
  portable) args=(-DSTRESEP_SCAN=portable) ;;
  *) echo "unknown build '$1'" >&2; exit 2 ;;
  esac
  cmake -S "$src" -B "$2" -G Ninja "${args[@]}" >/dev/null
  cmake --build "$2" -j "$jobs" >/dev/null
}

# Runs the suite of one build; prints what failed ("" when all passed). The
# test program runs in $jobs shards at once, each stopping at its first
# failure; once one shard has failed, the others are stopped and left out of
# the report (a fault is caught: what else catches it costs time on 2 cores).
# Each shard leaves its exit status in a file: bash's `wait -n` loses the
# status of a job that ended before it was called, in a command substitution.
run_suite() {
  local dir=$1 i pids=() statuses=() failed="" crashed="" out status ended
  rm -f "$work"/status-*
  for ((i = 0; i < jobs; ++i)); do
    (
      status=0
      GTEST_FAIL_FAST=1 GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$i timeout 120 \
        "$dir/tests/stresep_tests" >"$work/shard-$i.log" 2>&1 || status=$?
      echo "$status" >"$work/status-$i.tmp"
      mv "$work/status-$i.tmp" "$work/status-$i"
    ) 2>/dev/null &
    pids+=($!)
  done
  while :; do
    ended=0
    for ((i = 0; i < jobs; ++i)); do
      [[ -f $work/status-$i ]] || continue
      statuses[i]=$(<"$work/status-$i")
      ((++ended))
      ((statuses[i] == 0)) || break 2
    done
    ((ended < jobs)) || break
    sleep 0.05
  done
  for ((i = 0; i < jobs; ++i)); do # stops the shards still running
    [[ -n ${statuses[i]:-} ]] && continue
    pkill -TERM -P "${pids[i]}" 2>/dev/null || true
    statuses[i]=0
  done
  wait "${pids[@]}" 2>/dev/null || true
  for i in "${!pids[@]}"; do
    status=${statuses[i]}
    ((status != 0)) || continue
    out=$(<"$work/shard-$i.log")
    failed+=$(sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_]*\.[A-Za-z0-9_/]*\).*/\1/p' <<<"$out")$'\n'
    if ((status == 124 || status > 128)); then # the test that was running timed out or crashed
      crashed=$(sed -n 's/^\[ RUN      \] //p' <<<"$out" | tail -n1)
      ((status == 124)) && crashed+=" (timed out)" || crashed+=" (killed by signal $((status - 128)))"
    fi
  done
  failed=$(grep -v '^$' <<<"$failed" | sort -u || true)
  if [[ -n $crashed ]]; then
    echo "$crashed"
    return
  elif [[ -n $failed ]]; then
    local n
    n=$(wc -l <<<"$failed")
    printf '%s' "$(head -n 3 <<<"$failed" | paste -sd' ' -)"
    ((n <= 3)) || printf ' and %d more' $((n - 3))
    echo
    return
  fi
  for status in "${statuses[@]}"; do
    if ((status != 0)); then
      echo "the test program failed (exit $status)"
      return
    fi
  done
  if ! out=$(ctest --test-dir "$dir" -R '^(weak_alias|example|symbols)$' 2>&1); then
    sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p' <<<"$out" | paste -sd, -
  fi
}

declare -A ready
start=$SECONDS
failures=0
printf '%-36s %-12s %s\n' MUTANT BUILD "CAUGHT BY"
for i in "${!names[@]}"; do
  wanted "${names[i]}" || continue
  build=${builds[i]}
  if [[ -z ${ready[$build]:-} ]]; then
    configure "$build" "$work/build-$build"
    baseline=$(run_suite "$work/build-$build")
    if [[ -n $baseline ]]; then
      echo "the unchanged routine fails in the $build build: $baseline" >&2
      exit 1
    fi
    ready[$build]=1
  fi
  file=$routine_dir/${files[i]}
  if [[ ! -f $src/$file ]]; then
    printf '%-36s %-12s %s\n' "${names[i]}" "$build" "FAILED: no file $file"
    ((++failures))
    continue
  fi
  original=$(<"$src/$file")
  from=${froms[i]} to=${tos[i]}
  rest=${original#*"$from"}
  if [[ $rest == "$original" ]]; then
    printf '%-36s %-12s %s\n' "${names[i]}" "$build" "FAILED: its text is no longer in $file"
    ((++failures))
    continue
  fi
  if [[ $rest == *"$from"* ]]; then
    printf '%-36s %-12s %s\n' "${names[i]}" "$build" "FAILED: its text occurs more than once in $file"
    ((++failures))
    continue
  fi
  printf '%s\n' "${original/"$from"/"$to"}" >"$src/$file"
  if ! cmake --build "$work/build-$build" -j "$jobs" >"$work/build.log" 2>&1; then
    caught="FAILED: does not compile (drop it)"
    ((++failures))
  else
    caught=$(run_suite "$work/build-$build")
    if [[ -z $caught ]]; then
      caught="FAILED: not caught"
      ((++failures))
    fi
  fi
  printf '%-36s %-12s %s\n' "${names[i]}" "$build" "$caught"
  printf '%s\n' "$original" >"$src/$file"
  echo "    ${files[i]}: ${whys[i]}"
done
echo "mutation check: $failures failed, in $((SECONDS - start)) s"
((failures == 0))
