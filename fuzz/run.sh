#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the fuzz target (the fuzz preset, clang) and fuzzes for SECONDS
# (default 60), then stops. It reads the seeds in fuzz/corpus but writes
# nothing there: new inputs go to out/fuzz/corpus, which later runs start
# from, and a crash, leak or time-out input and the log to out/fuzz/.
#
#   bash fuzz/run.sh [SECONDS] [LIBFUZZER_OPTION...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p out/fuzz/corpus out/fuzz/artifacts
log=out/fuzz/fuzz.log
status=0
# The first directory receives the new inputs; the seeds are only read.
out/fuzz/fuzz/stresep_fuzzer -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  -artifact_prefix=out/fuzz/artifacts/ "$@" out/fuzz/corpus fuzz/corpus >"$log" 2>&1 || status=$?
if ((status != 0)); then
  tail -n 60 "$log"
  echo "fuzzing failed (status $status): the input is in out/fuzz/artifacts/, the log in $log" >&2
  exit "$status"
fi
grep -E '^(Done|stat::(number_of_executed_units|average_exec_per_sec|new_units_added))' "$log"
echo "$(find out/fuzz/corpus -type f | wc -l) inputs in out/fuzz/corpus; log in $log"
