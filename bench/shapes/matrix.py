#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""The compilers' matrix of the shape-space benchmark: reads the figures that
full runs wrote (bench/results/shapes-NAME-ARCH-CXX.tsv) and writes, per CPU,
each compiler's worst shapes against the baseline and the byte loop, and
against the best of the compilers on each shape.

  matrix.py NAME [--out FILE]
"""
import argparse
import glob
import os
import re
import sys

ARCHES = ["x86-64", "ppc", "aarch64"]
COMPILERS = ["g++-11", "g++-12", "clang++-14", "clang++-19"]
# The bars: the baseline, and the best of the compilers.
BAR = {"x86-64": 1.15, "ppc": 1.10, "aarch64": 1.10}
BEST_BAR = 1.15


def read(path):
    with open(path) as f:
        head = f.readline().rstrip("\n").split("\t")
        return {fields[0]: dict(zip(head[1:], map(float, fields[1:])))
                for fields in (line.rstrip("\n").split("\t") for line in f)}


def worst(items):
    """(value, shape) of the highest value, and how many."""
    items = sorted(items, reverse=True)
    return items[0] if items else (float("nan"), "")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("name")
    p.add_argument("--dir", default="bench/results")
    p.add_argument("--out")
    a = p.parse_args()
    out = [f"# The shape space with each compiler: {a.name}", ""]
    out.append(
        "From the full runs of bench/shapes/run.sh (their tables: shapes-"
        f"{a.name}-ARCH-CXX.md). x86-64: median nanoseconds over launches; PowerPC and "
        "aarch64: instructions, exact. lib: the routine under test; base: the baseline "
        "build; loop: the byte loop, each built by the same compiler. best: the least "
        "cost of the routine over the compilers measured, shape by shape; loop best the "
        "same for the byte loop. Bars: lib / base "
        f"{BAR['ppc']:.2f} in instructions and {BAR['x86-64']:.2f} in time, lib / best "
        f"{BEST_BAR:.2f}.")
    for arch in ARCHES:
        runs = {}
        for cxx in COMPILERS:
            path = os.path.join(a.dir, f"shapes-{a.name}-{arch}-{cxx}.tsv")
            if os.path.exists(path):
                runs[cxx] = read(path)
        if not runs:
            continue
        shapes = set.intersection(*(set(r) for r in runs.values()))
        best = {s: min(r[s]["lib"] for r in runs.values()) for s in shapes}
        best_loop = {s: min(r[s]["loop"] for r in runs.values()) for s in shapes}
        out += ["", f"## {arch}", "",
                f"{len(shapes)} shapes, {', '.join(runs)}.", "",
                "| compiler | lib / base worst | above the bar | lib / loop worst | above 1 "
                "| lib / best worst | above 1.15 | loop / loop best worst |",
                "|---|---|---:|---|---:|---|---:|---|"]
        for cxx, r in runs.items():
            cells = [f"| {cxx}"]
            if "lib/base" in next(iter(r.values())):
                v, s = worst((r[s]["lib/base"], s) for s in shapes)
                n = sum(r[s]["lib/base"] > BAR[arch] for s in shapes)
                cells += [f"{v:.2f} {s}", str(n)]
            else:
                cells += ["", ""]
            v, s = worst((r[s]["lib/loop"], s) for s in shapes)
            cells += [f"{v:.2f} {s}", str(sum(r[s]["lib/loop"] > 1 for s in shapes))]
            v, s = worst((r[s]["lib"] / best[s], s) for s in shapes)
            cells += [f"{v:.2f} {s}",
                      str(sum(r[s]["lib"] / best[s] > BEST_BAR for s in shapes))]
            v, s = worst((r[s]["loop"] / best_loop[s], s) for s in shapes)
            cells += [f"{v:.2f} {s}"]
            out.append(" | ".join(cells) + " |")
        # The shapes farthest from the best compiler.
        spread = sorted(((max(r[s]["lib"] for r in runs.values()) / best[s], s)
                         for s in shapes), reverse=True)[:10]
        out += ["", "Widest spread between the compilers (worst / best): " + "; ".join(
            f"{s} {v:.2f} (" + ", ".join(
                f"{cxx} {r[s]['lib']:g}" for cxx, r in runs.items()) + ")"
            for v, s in spread)]
    text = "\n".join(out) + "\n"
    if a.out:
        with open(a.out, "w") as f:
            f.write(text)
        print(f"wrote {a.out}")
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
