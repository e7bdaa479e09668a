#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds and runs the benchmarks, then writes into bench/results/:
#   results.md      the machine, and the ratio table (our time / the peer's)
#   summary.md      the best and worst ratio per mode and peer, and where
#   throughput.dat  throughput against token length, for the chart
#   throughput.svg  the chart (needs gnuplot)
# Extra arguments go to the benchmark binary, e.g. --benchmark_filter=records.
# A run with any of them is not the full run that bench/results/ holds: it
# writes the same files into out/bench/results/ instead, and leaves the
# committed ones alone.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench
dir=bench/results
(($# == 0)) || dir=out/bench/results
mkdir -p "$dir"
out/bench/bench/stresep_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.1 --report_dir="$dir" "$@"
{
  echo "Measured $(date -u +%Y-%m-%d) on $(lscpu | sed -n 's/^Model name: *//p' | head -n1)," \
    "$(nproc --all) cores (the run on $(nproc)); $(ldd --version | head -n1 | sed 's/^ldd //'); $(c++ --version | head -n1)."
  echo "Median of 5 repetitions, interleaved. Ratio = our time / the peer's time: below 1, stresep is faster."
  echo
  cat "$dir/table.md"
} >"$dir/results.md"
rm "$dir/table.md"
{
  head -n 2 "$dir/results.md"
  echo
  python3 bench/summary.py "$dir/results.md"
} >"$dir/summary.md"
if command -v gnuplot >/dev/null; then
  gnuplot -e "data='$dir/throughput.dat'; output='$dir/throughput.svg'" bench/throughput.gp
fi
echo "wrote $dir/results.md"
