# SPDX-License-Identifier: BSD-2-Clause
"""Tables from the launch benchmark's raw figures (launch.tsv): the summary,
then per cell the median and the worst launch of each condition."""
import csv
import statistics
import sys
from collections import defaultdict


def group(cell):
    parts = cell.split("/")
    if parts[0] in ("long-line", "short-lines"):
        return f"{parts[0]} {parts[3]} {parts[4]}"
    return parts[0]


def main(path):
    runs = defaultdict(list)  # (cell, condition) -> [(ratio, library)]
    units = {}
    cells = []
    with open(path, newline="") as f:
        for row in csv.DictReader(f, delimiter="\t"):
            key = (row["cell"], row["condition"])
            if row["cell"] not in units:
                cells.append(row["cell"])
                units[row["cell"]] = row["unit"]
            runs[key].append((float(row["ratio"]), row["library"], float(row["ours"])))
    conditions = ["quiet", "loaded"]

    def stats(cell, cond):
        r = runs.get((cell, cond), [])
        if not r:
            return None
        worst = max(r)
        return statistics.median(x[0] for x in r), worst[0], worst[1], len(r)

    # The summary: per group of cells, the worst cell of each condition.
    groups = defaultdict(list)
    for c in cells:
        groups[group(c)].append(c)
    print("| cells | n | quiet median (worst cell) | quiet worst launch (worst cell) "
          "| loaded median (worst cell) | loaded worst launch (worst cell) | cells above 1.0 in a worst launch |")
    print("|---|---:|---|---|---|---|---:|")
    for g, cs in groups.items():
        line = f"| {g} | {len(cs)} |"
        above = set()
        for cond in conditions:
            s = [(stats(c, cond), c) for c in cs]
            s = [(x, c) for x, c in s if x]
            if not s:
                line += " | |"
                continue
            med = max(s, key=lambda t: t[0][0])
            wst = max(s, key=lambda t: t[0][1])
            above |= {c for x, c in s if x[1] > 1.0}
            short = lambda c: "/".join(p for p in c.split("/")[1:3])
            line += f" {med[0][0]:.2f} ({short(med[1])}) | {wst[0][1]:.2f} ({short(wst[1])}, {wst[0][2]}) |"
        print(line + f" {len(above)} |")
    print()
    print("| cell | quiet median | quiet worst | loaded median | loaded worst | stresep, quiet median |")
    print("|---|---:|---:|---:|---:|---:|")
    for c in cells:
        line = f"| {c} |"
        for cond in conditions:
            s = stats(c, cond)
            line += " | |" if s is None else f" {s[0]:.2f} | {s[1]:.2f} ({s[2]}) |"
        q = [x[2] for x in runs.get((c, "quiet"), [])]
        line += f" {statistics.median(q):.2f} {units[c]} |" if q else " |"
        print(line)


if __name__ == "__main__":
    main(sys.argv[1])
