#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI: the launch benchmark's small run (bench/launch/run.sh --quick): the
# default build, a PIE program with the shared and one with the static library,
# two launches of each quiet and loaded, on the cores this job may use. No
# figure is checked: it fails only if a program fails (a wrong token count) or a
# cell is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh
step "launch benchmark, small run (no timing checked)"
mapfile -t cpus < <(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0)), sep="\n")')
load=$(IFS=,; echo "${cpus[*]:1:1}")
out=out/launch-ci
mkdir -p "$out"
bash bench/launch/run.sh --quick --cpu="${cpus[0]}" --load="$load" --out="$out/launch.md"
# 2 conditions x 2 programs x 2 launches x (48 grid cells + 4 records cells + 8 user cells
# + 2 line lengths)
rows=$(($(wc -l <"$out/launch.tsv") - 1))
expect=$((2 * 2 * 2 * (48 + 4 + 8 + 2)))
if ((rows != expect)); then
  echo "launch benchmark: $rows rows, expected $expect" >&2
  exit 1
fi
sed -n '1,/^$/p;/^| cells/,/^$/p' "$out/launch.md"
echo "launch benchmark: $rows cell launches ran and counted the tokens they should (no timing checked)"
