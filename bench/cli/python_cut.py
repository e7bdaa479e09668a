# SPDX-License-Identifier: BSD-2-Clause
"""The peer in Python: field 2 of each comma-separated line, read and written
back with the csv module, '\\' escaping and no quoting (as stresep-split -f 2).

Usage: python_cut.py FILE
"""
import csv
import sys

with open(sys.argv[1], newline="") as f:
    out = csv.writer(sys.stdout, escapechar="\\", quoting=csv.QUOTE_NONE, lineterminator="\n")
    for row in csv.reader(f, escapechar="\\", quoting=csv.QUOTE_NONE):
        out.writerow(row[1:2])
