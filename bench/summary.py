# SPDX-License-Identifier: BSD-2-Clause
"""Summarises a ratio table that the host benchmark wrote: for each mode
(the first part of a case name) and peer, the best and the worst ratio and
the cells where they occur.

Usage: summary.py results.md > summary.md
"""
import sys

rows = [line for line in open(sys.argv[1]) if line.startswith("| ")]
if not rows:
    sys.exit("summary.py: no ratio table in " + sys.argv[1])
header = [c.strip() for c in rows[0].strip().strip("|").split("|")]
peers = header[2:]  # after the case and stresep's throughput
ranges = {}  # (mode, peer) -> [(ratio, cell)]
for row in rows[1:]:
    cells = [c.strip() for c in row.strip().strip("|").split("|")]
    if cells[0].startswith("---") or cells[0] == "case":
        continue
    mode, _, cell = cells[0].partition("/")
    for peer, value in zip(peers, cells[2:]):
        if value:
            ranges.setdefault((mode, peer), []).append((float(value), cell))

print("| mode | peer | cells | best | where | worst | where |")
print("|---|---|---:|---:|---|---:|---|")
for (mode, peer), values in ranges.items():
    best, worst = min(values), max(values)
    print(f"| {mode} | {peer.removeprefix('/ ')} | {len(values)} | {best[0]:.2f} | {best[1]} | "
          f"{worst[0]:.2f} | {worst[1]} |")
