# SPDX-License-Identifier: BSD-2-Clause
"""Writes about SIZE bytes of short comma-separated records that hold
escaped delimiters and escaped escapes, as a user's export would.

Usage: records.py SIZE > FILE
"""
import random
import sys

rng = random.Random(1)
words = ["London", "Paris", "Ada", "Bob", "notes", "42", "x", "Lovelace", "UK", "FR",
         "road", "the", "quick", "brown", "fox", "2026-12-22", "3.14", "id"]


def field():
    parts = rng.choices(words, k=rng.randint(1, 3))
    text = " ".join(parts)
    roll = rng.random()
    if roll < 0.25:
        text += "\\, " + rng.choice(words)   # an escaped delimiter
    elif roll < 0.30:
        text += " \\\\ " + rng.choice(words)  # an escaped escape
    return text


size = int(sys.argv[1])
out = sys.stdout
written = 0
chunk = []
while written < size:
    line = ",".join(field() for _ in range(rng.randint(3, 6))) + "\n"
    chunk.append(line)
    written += len(line)
    if len(chunk) == 4096:
        out.write("".join(chunk))
        chunk = []
out.write("".join(chunk))
