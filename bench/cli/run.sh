#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Times stresep-split -f 2 as a user would, with hyperfine, on about 50 MB of
# short records that hold escapes, against cut -d, -f2 and awk -F, (both wrong
# on escaped delimiters: speed references only) and Python's csv module with
# an escape character. The program is the default build (RelWithDebInfo).
# Writes bench/results/cli.md (keeping the section of bench/cli/memory.sh),
# and fails unless stresep-split takes at most 0.5 of cut's median time and
# at most 0.08 of Python's. BASELINE=PROGRAM
# times another build of stresep-split (an older one) in the same rounds, as
# one more command, named "stresep-split -f 2, BASELINE_NAME" (default:
# baseline).
#
#   bench/cli/run.sh [SIZE_BYTES]     (ROUNDS=4 rounds by default)
set -euo pipefail
cd "$(dirname "$0")/../.."
size=${1:-50000000}

cmake -S . -B out/cli -G Ninja -DSTRESEP_BUILD_TESTS=OFF >/dev/null
cmake --build out/cli --target stresep-split >/dev/null
split=out/cli/tools/stresep-split/stresep-split

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
records=$work/records.csv
python3 bench/cli/records.py "$size" >"$records"

# The escape-aware results must agree; count where the others differ.
"$split" -f 2 "$records" >"$work/stresep"
python3 bench/cli/python_cut.py "$records" >"$work/python"
cmp -s "$work/stresep" "$work/python" ||
  { echo "stresep-split and Python's csv module disagree" >&2; exit 1; }
cut -d, -f2 "$records" >"$work/cut"
lines=$(wc -l <"$records")
wrong=$(paste -d '\n' "$work/stresep" "$work/cut" | paste - - -d '\t' | awk -F'\t' '$1 != $2' | wc -l)

# Rounds of a few runs per command, in turn, so that a slow spell of the
# machine falls on every command alike; the figures are over all runs.
names=("stresep-split -f 2" "cut -d, -f2" "awk -F, '{print \$2}'" "python3 csv")
commands=("$split -f 2 $records" "cut -d, -f2 $records" "awk -F, {print\$2} $records"
  "python3 bench/cli/python_cut.py $records")
if [ -n "${BASELINE:-}" ]; then
  "$BASELINE" -f 2 "$records" | cmp -s - "$work/stresep" ||
    { echo "the baseline's output differs" >&2; exit 1; }
  names+=("stresep-split -f 2, ${BASELINE_NAME:-baseline}")
  commands+=("$BASELINE -f 2 $records")
fi
rounds=${ROUNDS:-4}
for ((r = 0; r < rounds; ++r)); do
  for c in "${!names[@]}"; do
    hyperfine --shell=none --output=pipe --warmup 2 --runs 5 --style none \
      --export-json "$work/times-$r-$c.json" -n "${names[c]}" "${commands[c]}"
  done
done

# The section that bench/cli/memory.sh wrote stays.
memory=$(sed -n '/^## Time and peak memory/,$p' bench/results/cli.md 2>/dev/null || true)
python3 - "$work" "$(stat -c %s "$records")" "$lines" "$wrong" "$(uname -m)" "$rounds" \
  >bench/results/cli.md <<'PY'
import glob, json, statistics, sys
work, size, lines, wrong, machine, rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), \
    int(sys.argv[4]), sys.argv[5], int(sys.argv[6])
times = {}
for f in sorted(glob.glob(f"{work}/times-*.json")):
    for r in json.load(open(f))["results"]:
        times.setdefault(r["command"], []).extend(r["times"])
ours = times["stresep-split -f 2"]
escapes = sum(l.count("\\") for l in open(f"{work}/records.csv"))
runs = len(ours)
print(f"Field 2 of {lines} lines ({size / 1e6:.0f} MB of short records with {escapes} escape")
print(f"bytes, bench/cli/records.py), on {machine}: hyperfine, {rounds} rounds of 2 warm-up and")
print(f"5 timed runs per command in turn ({runs} timed runs each), output through a pipe.")
print("stresep-split in the default build (RelWithDebInfo, -O2 -g). cut and awk print")
print(f"another field than the one meant on {wrong} of the lines (they do not know escapes).")
print("The ratios are stresep-split's time over the command's, on the medians and on the")
print("worst runs.\n")
print("| command | best ms | median ms | worst ms | stresep-split / this (median) | (worst) |")
print("|---|---:|---:|---:|---:|---:|")
for name, t in times.items():
    print(f"| `{name}` | {min(t) * 1e3:.0f} | {statistics.median(t) * 1e3:.0f} | "
          f"{max(t) * 1e3:.0f} | {statistics.median(ours) / statistics.median(t):.3f} | "
          f"{max(ours) / max(t):.3f} |")
goals = {"cut -d, -f2": 0.5, "python3 csv": 0.08}
print("\nGoals, on the medians: " + "; ".join(
    f"at most {g} of `{n}`: {statistics.median(ours) / statistics.median(times[n]):.3f}, "
    + ("met" if statistics.median(ours) <= g * statistics.median(times[n]) else "NOT MET")
    for n, g in goals.items()) + ".")
PY
[ -z "$memory" ] || printf '\n%s\n' "$memory" >>bench/results/cli.md
cat bench/results/cli.md
! grep -q 'NOT MET' bench/results/cli.md
