#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""The shape-space benchmark's tables (bench/shapes/run.sh runs this).

  table.py count [OPTIONS] ORDER NOTES   instructions: ORDER is what the driver
      printed ("- empty", then "shape routine" a region), NOTES the counts the
      plugin noted, two a region; each region less the shape's region with
      the routine none (the calling loop and one call)
  table.py time [OPTIONS] LAUNCH...      nanoseconds a shape, one file a launch

Prints the worst shapes: the highest ratios of the routine (lib) to the
baseline (base) and to the byte loop (loop). --out FILE writes the whole
table. --floors FILE: fails (exit 1) when the routine costs more than the
byte loop on a shape that FILE does not list for this CPU and compiler, or
costs more than the count FILE lists for it.
"""
import argparse
import datetime
import re
import statistics
import sys

WORST = 12


def read_counts(order_path, notes_path):
    with open(order_path) as f:
        order = [line.split() for line in f if line.strip()]
    with open(notes_path) as f:
        notes = [int(line) for line in f if line.strip() and not line.startswith("total")]
    if len(notes) != 2 * len(order) or order[0] != ["-", "empty"]:
        sys.exit(f"{notes_path}: {len(notes)} notes for {len(order)} regions")
    cost = {}
    for i, (shape, routine) in enumerate(order[1:], start=1):
        cost.setdefault(shape, {})[routine] = notes[2 * i + 1] - notes[2 * i]
    for c in cost.values():
        none = c.pop("none")
        for routine in c:
            c[routine] -= none
    return cost


def read_launches(paths):
    launches = []
    for path in paths:
        with open(path) as f:
            head = f.readline().split()
            rows = {}
            for line in f:
                fields = line.split()
                rows[fields[0]] = dict(zip(head[1:], map(float, fields[1:])))
        launches.append(rows)
    if any(list(l) != list(launches[0]) for l in launches):
        sys.exit("the launches timed different shapes")
    return launches


def ratio_cols(routines):
    return [(a, b) for a, b in (("lib", "base"), ("lib", "loop"), ("lib", "plain"),
                                ("base", "loop")) if a in routines and b in routines]


def worst_lines(rows, cols, fmt):
    out = []
    for a, b in cols:
        if a != "lib":
            continue
        top = sorted(rows, key=lambda r: -r[1][(a, b)])[:WORST]
        out.append(f"Worst shapes, {a} / {b}: " +
                   "; ".join(f"{name} {fmt(r[(a, b)])}" for name, r in top))
    return out


def pivot(rows, col, fmt):
    """The issue's lines (line4xL-pP-dN) as a table: a row per L and N, a
    column per P."""
    cells, ats = {}, set()
    for name, r in rows:
        m = re.fullmatch(r"line4x(\d+)-(clean|p(\d+))-d(\d)", name)
        if m and col in r:
            at = -1 if m[2] == "clean" else int(m[3])
            ats.add(at)
            cells[(int(m[1]), int(m[4]), at)] = r[col]
    if not cells:
        return []
    ats = sorted(ats)
    keys = sorted({(l, d) for l, d, _ in cells})
    out = ["| L, delimiters | " + " | ".join("clean" if p < 0 else f"p {p}" for p in ats) +
           " |", "|---|" + "---:|" * len(ats)]
    for l, d in keys:
        out.append(f"| {l} B, {d} | " + " | ".join(
            fmt(cells[(l, d, p)]) if (l, d, p) in cells else "" for p in ats) + " |")
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("kind", choices=["count", "time"])
    p.add_argument("files", nargs="+")
    p.add_argument("--arch", required=True)
    p.add_argument("--cxx", required=True)
    p.add_argument("--compiler", default="")
    p.add_argument("--qemu", default="")
    p.add_argument("--pinned", default="")
    p.add_argument("--lib", default="")
    p.add_argument("--baseline", default="")
    p.add_argument("--command", default="bench/shapes/run.sh")
    p.add_argument("--out")
    p.add_argument("--floors")
    a = p.parse_args()

    lines = []
    if a.kind == "count":
        cost = read_counts(*a.files)
        routines = list(next(iter(cost.values())))
        cols = ratio_cols(routines)
        rows = [(name, {**c, **{(x, y): c[x] / max(c[y], 1) for x, y in cols}})
                for name, c in cost.items()]
        head = ["shape"] + routines + [f"{x} / {y}" for x, y in cols]
        body = [[name] + [str(r[k]) for k in routines] + [f"{r[c]:.2f}" for c in cols]
                for name, r in rows]
        unit = "instructions a shape"
        fmt = "{:.2f}".format
    else:
        launches = read_launches(a.files)
        routines = list(next(iter(launches[0].values())))
        cols = ratio_cols(routines)
        rows = []
        for name in launches[0]:
            r = {k: statistics.median(l[name][k] for l in launches) for k in routines}
            for x, y in cols:
                per = [l[name][x] / l[name][y] for l in launches]
                r[(x, y)] = statistics.median(per)
                r[(x, y, "worst")] = max(per)
            rows.append((name, r))
        head = (["shape"] + [f"{k} ns" for k in routines] +
                [f"{x} / {y} (worst)" for x, y in cols])
        body = [[name] + [f"{r[k]:.1f}" for k in routines] +
                [f"{r[c]:.2f} ({r[c + ('worst',)]:.2f})" for c in cols] for name, r in rows]
        unit = f"nanoseconds a shape, the median of {len(launches)} launches"
        fmt = "{:.2f}".format

    worst = worst_lines(rows, cols, fmt)
    over = {c: sum(1 for _, r in rows if r[c] > 1) for c in cols}
    summary = [f"{len(rows)} shapes, {unit}."] + [
        f"{x} / {y} above 1 on {n} shapes, the highest {max(r[(x, y)] for _, r in rows):.2f}."
        for (x, y), n in over.items()]
    # The bar against the baseline: 1.10 in instructions, 1.15 in time.
    bar = 1.10 if a.kind == "count" else 1.15
    if ("lib", "base") in cols:
        n = sum(1 for _, r in rows if r[("lib", "base")] > bar)
        summary.append(f"lib / base above {bar:.2f} on {n} shapes.")
    print(f"{a.arch}, {a.cxx}:")
    for line in summary + worst:
        print("  " + line)

    status = 0
    failed = []
    if a.floors:
        floors = {}
        with open(a.floors) as f:
            for line in f:
                fields = line.split(maxsplit=5)
                if fields and not fields[0].startswith("#"):
                    arch, cxx, shape, allowed = fields[:4]
                    if (arch, cxx) == (a.arch, a.cxx):
                        floors[shape] = int(allowed)
        names = {name for name, _ in rows}
        for shape in sorted(set(floors) - names):
            print(f"FAIL: {a.floors} lists {shape}, which the benchmark no longer has")
            status = 1
        for name, r in rows:
            if r["lib"] <= r["loop"]:
                if name in floors:
                    print(f"  {name}: listed as a floor, but the routine costs no more than the "
                          f"byte loop now ({r['lib']}, {r['loop']}): the entry can go")
                continue
            if name in floors and r["lib"] <= floors[name]:
                print(f"  floor: {name}: {r['lib']} instructions, the byte loop {r['loop']}, "
                      f"listed at {floors[name]}")
                continue
            why = (f"more than the {floors[name]} listed" if name in floors
                   else "not listed as a floor")
            print(f"FAIL: {a.arch} {a.cxx} {name}: the routine {r['lib']} instructions, "
                  f"the byte loop {r['loop']} ({why})")
            failed.append(f"{a.arch} {a.cxx} {name} {r['lib']} {r['loop']} WHY")
            status = 1
        if status == 0:
            print(f"  {a.arch}: no shape costs the routine more than the byte loop, "
                  "floors aside")
        else:
            print(f"  {len(failed)} shapes; as entries of {a.floors}, should they be floors "
                  "(WHY: what the contract makes the routine do there that the loop does not):")
            for line in failed:
                print("    " + line)

    if a.out:
        what = {"x86-64": "x86-64", "ppc": "32-bit big-endian PowerPC",
                "aarch64": "64-bit Arm (AArch64)"}[a.arch]
        how = (f"counted under {a.qemu} with bench/shapes/count_plugin.c (one inline increment "
               "a guest instruction, exact), less a region that makes one call of a routine that returns at once (the "
               "calling loop's few instructions for each further call stay in every column)"
               if a.kind == "count" else
               f"timed in {len(launches)} launches ({a.pinned}), each shape the least of 9 "
               "batches less a batch that only restores the buffer; ratios: the median launch "
               "and, in brackets, the worst")
        with open(a.out, "w") as f:
            f.write(f"# The shape space on {what}, {a.cxx}\n\n")
            f.write(f"lib: the routine of {a.lib}; base: the routine at {a.baseline}; plain: "
                    "the plain definition; loop: the byte loop (bench/shapes/shapes.cpp). Each "
                    f"built with {a.compiler}, `-std=c++20 -O2 -fPIE`, linked into one "
                    f"program; {how}. Every routine's results were checked against the plain "
                    "definition's. Shapes: `t{L}` one call on a token of L bytes, `-e{p}{k}` "
                    "an escape at byte p before a delimiter (d), an escape (e) or a letter "
                    "(l), `-x0` no escape set, `-d{n}` n delimiters, `-r{R}` a rest of R "
                    "bytes (`-end`: the token ends the input); `line4x{L}-p{p}`: 4 tokens "
                    "of L bytes, each with an escaped delimiter at byte p (`clean`: none), "
                    "split whole; `user8x{L}`: the grid's user lines. Measured "
                    f"{datetime.date.today()}; `{a.command}` reproduces it.\n\n")
            for line in summary + worst:
                f.write(f"- {line}\n")
            for x, y in cols:
                if x == "lib" and y in ("base", "loop"):
                    table = pivot(rows, (x, y), fmt)
                    if table:
                        f.write(f"\nThe lines of 4 tokens of L bytes, each with an escaped "
                                f"delimiter at byte p, split whole: {x} / {y}.\n\n")
                        f.write("\n".join(table) + "\n")
            f.write("\nEvery shape:\n")
            f.write("\n| " + " | ".join(head) + " |\n|---|" + "---:|" * (len(head) - 1) + "\n")
            for row in body:
                f.write("| " + " | ".join(row) + " |\n")
        # The figures, for the compilers' matrix (matrix.py).
        with open(a.out[:-3] + ".tsv", "w") as f:
            keys = routines + cols
            f.write("shape\t" + "\t".join(k if isinstance(k, str) else "/".join(k)
                                            for k in keys) + "\n")
            for name, r in rows:
                f.write(name + "\t" + "\t".join(f"{r[k]:g}" for k in keys) + "\n")
        print(f"  wrote {a.out} and its .tsv")
    return status


if __name__ == "__main__":
    sys.exit(main())
