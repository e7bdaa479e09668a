# SPDX-License-Identifier: BSD-2-Clause
"""A random differential of stresep-split against Python's csv module (escapechar,
QUOTE_NONE, the delimiter) and GNU cut, with a fixed seed:

  writer: rows written by csv.writer are read by the program (--json for the
          records, -0 for the bytes of each token) as the rows' fields;
  reader: records in the program's syntax, with known fields, are cut (-f,
          --complement, -s, --output-delimiter, --escaped) and the output is
          read back by csv.reader and by the program itself as the chosen
          fields;
  cut:    escape-free records, where the manual says the two agree, give GNU
          cut's bytes.

The fields hold CR, LF, NUL (writer only), the escape, the delimiters, bytes
from 0x80 and invalid UTF-8. A record that differs for a reason the manual's
CAVEATS give is compared as the caveat says, and counted apart; any other
difference fails.

Usage: stresep_split_csv.py PROGRAM [EMULATOR...]   (SEED, CSV_CASES)
"""
import csv
import io
import json
import os
import random
import shutil
import subprocess
import sys

prog = sys.argv[2:] + sys.argv[1:2]
rng = random.Random(int(os.environ.get("SEED", "2027")))
cases = int(os.environ.get("CSV_CASES", "200"))
counts = {}
failures = []


def count(name, n=1):
    counts[name] = counts.get(name, 0) + n


def run(args, data):
    # Each argument's characters are its bytes (latin-1), as text() makes them.
    p = subprocess.run(prog + [a.encode("latin-1") for a in args], input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return p.returncode, p.stdout, p.stderr


def fail(what, args, data, detail):
    failures.append(what)
    if len(failures) <= 10:
        print(f"FAIL {what}: {args!r}\n  input: {data[:300]!r}\n  {detail}")


def text(b):
    """Bytes as the str that csv works on: one character a byte."""
    return b.decode("latin-1")


def replaced(b):
    return b.decode("utf-8", "replace")


def units(delims, esc):
    """Pieces of a field: letters, the delimiters, the escape, CR, LF, high
    bytes, valid and invalid UTF-8."""
    return [b"a", b"b", b"xyz", b" ", b'"', b"\r", b"\n", esc, esc + esc, b"\xc3\xa9",
            b"\xe2\x86\x92", b"\xf0\x9f\x98", b"\xed\xa0\x80", b"\xff", b"\x80", b"\xe9"] + \
        [bytes([d]) for d in delims]


def random_field(pieces, n):
    return b"".join(rng.choice(pieces) for _ in range(rng.randrange(n)))


ESCAPES = [b"\\", b"\\", b"%", b"#", b"\xe9", b"\xff"]
DELIMS = b",;\t|:\xa7"


def writer_cases():
    """csv.writer's rows, read by the program."""
    for _ in range(cases):
        esc = rng.choice(ESCAPES)
        delim = bytes([rng.choice([d for d in DELIMS if bytes([d]) != esc])])
        pieces = units(delim, esc)
        if rng.random() < 0.2:
            pieces.append(b"\0")
        rows = []
        for _ in range(rng.randrange(1, 40)):
            row = [random_field(pieces, 5) for _ in range(rng.randrange(1, 6))]
            if row == [b""]:
                row = [b"x"]  # csv.writer refuses a lone empty field without quotes
            rows.append(row)
        out = io.StringIO(newline="")
        w = csv.writer(out, delimiter=text(delim), escapechar=text(esc), quoting=csv.QUOTE_NONE,
                       lineterminator="\n")
        for row in rows:
            w.writerow([text(f) for f in row])
        data = out.getvalue().encode("latin-1")
        # What the caveats say the program reads: a NUL ends the line (status
        # 1); csv.writer leaves a CR bare, and a bare CR before the LF that
        # ends a line is taken away.
        want = []
        nul = False
        for row in rows:
            line = []
            for f in row:
                if b"\0" in f:
                    line.append(f[:f.index(b"\0")])
                    nul = True
                    count("writer: NUL ends the line (caveat)")
                    break
                line.append(f)
            else:
                if line[-1].endswith(b"\r"):
                    # csv.writer does not escape a CR: the program reads CRLF
                    line[-1] = line[-1][:-1]
                    count("writer: bare CR before LF taken away (caveat)")
            want.append(line)
        args = ["-d", text(delim), "-e", text(esc)]
        rc, got_json, _ = run(args + ["--json"], data)
        rc0, got_tokens, _ = run(args + ["-0"], data)
        records = [json.loads(l) for l in got_json.decode("utf-8").split("\n") if l]
        tokens = got_tokens.split(b"\0")[:-1]
        want_tokens = [f for line in want for f in line]
        count("writer: records", len(rows))
        if rc != int(nul) or rc0 != int(nul):
            fail("writer: status", args, data, f"{rc}, {rc0}, want {int(nul)}")
        if records != [[replaced(f) for f in line] for line in want]:
            fail("writer: --json", args, data, f"got {records!r}\n  want {want!r}")
        if tokens != want_tokens:
            fail("writer: tokens", args, data, f"got {tokens!r}\n  want {want_tokens!r}")


def escape(field, esc, must, last):
    """The field in the program's syntax: the bytes of `must` escaped, and now
    and then another byte too (an escaped byte is itself). A CR that ends the
    last field is escaped, or the CRLF rule would take it."""
    out = b""
    for i, c in enumerate(field):
        b = bytes([c])
        if b in must or b == esc or (last and i == len(field) - 1 and b == b"\r") or \
                rng.random() < 0.05:
            out += esc
        out += b
    return out


def chosen(nfields, field_list, complement):
    named = set()
    for item in field_list.replace(" ", ",").split(","):
        first, _, last = item.partition("-")
        lo = int(first) if first else 1
        hi = (int(last) if last else 10**9) if "-" in item else lo
        named.update(range(lo, min(hi, nfields) + 1))
    return [i for i in range(1, nfields + 1) if (i in named) != complement]


def reader_cases():
    """Records in the program's syntax, cut, and read back by csv.reader and
    by the program."""
    lists = ["1", "2", "1-", "2-", "-2", "1,3", "3-", "1 3", "2,4-", "1-2"]
    for _ in range(cases):
        esc = rng.choice(ESCAPES)
        delims = bytes(rng.sample([d for d in DELIMS if bytes([d]) != esc], rng.randrange(1, 3)))
        pieces = units(delims, esc)
        tokens = rng.random() < 0.2
        args = ["-d", text(delims), "-e", text(esc)]
        field_list = rng.choice(lists)
        complement = rng.random() < 0.25
        only = rng.random() < 0.2
        if tokens:
            args.append("--escaped")
            out_delim = delims[:1]
        else:
            args += ["-f", field_list] + (["--complement"] if complement else [])
            out_delim = delims[:1]
            if rng.random() < 0.5:
                out_delim = bytes([rng.choice([d for d in b",;|:\t\xa7" if bytes([d]) != esc])])
                args.append("--output-delimiter=" + text(out_delim))
        if only:
            args.append("-s")
        records = []
        data = b""
        must = set(bytes([d]) for d in delims) | {b"\n"}
        for _ in range(rng.randrange(1, 40)):
            fields = [random_field(pieces, 5) for _ in range(rng.randrange(1, 6))]
            parts = [escape(f, esc, must, i == len(fields) - 1) for i, f in enumerate(fields)]
            data += bytes([rng.choice(delims)]).join(parts) if len(delims) > 1 else \
                delims.join(parts)
            data += rng.choice([b"\n", b"\n", b"\r\n"])
            records.append(fields)
        want = []
        for fields in records:
            if only and len(fields) == 1:
                continue
            if tokens:
                want += [[f] for f in fields]
            else:
                want.append([fields[i - 1] for i in chosen(len(fields), field_list, complement)])
        count("reader: records", len(records))
        rc, out, err = run(args, data)
        if rc != 0 or err:
            fail("reader: status", args, data, f"{rc} {err!r}")
            continue
        # csv.reader: an empty line is no field (caveat), where the program
        # reads one empty field.
        rows = list(csv.reader(io.StringIO(text(out), newline=""), delimiter=text(out_delim),
                               escapechar=text(esc), quoting=csv.QUOTE_NONE))
        want_csv = [[text(f) for f in line] if line not in ([], [b""]) else [] for line in want]
        count("reader: empty line read by csv as no field (caveat)",
              sum(line in ([], [b""]) for line in want))
        if rows != want_csv:
            fail("reader: csv.reader", args, data, f"output {out!r}\n  got {rows!r}\n  "
                 f"want {want_csv!r}")
        back = ["-d", text(out_delim), "-e", text(esc), "--json"]
        rc, got, err = run(back, out)
        got = [json.loads(l) for l in got.decode("utf-8").split("\n") if l]
        want_back = [[replaced(f) for f in line] if line else [""] for line in want]
        if rc != 0 or got != want_back:
            fail("reader: read back", args + ["|"] + back, data, f"got {got!r}\n  "
                 f"want {want_back!r}")


def cut_cases():
    """Escape-free records against GNU cut: every line holds a delimiter (or
    -s is given), no CR before an LF nor NUL in a line; with the default
    escape, no field holds the escape or the output delimiter."""
    if shutil.which("cut") is None or b"GNU" not in subprocess.run(
            ["cut", "--version"], stdout=subprocess.PIPE).stdout:
        print("cut: GNU cut is not found, skipped")
        return
    lists = ["1", "2", "1-", "2-", "-2", "1,3", "3-", "1 3", "2,4-", "2-3,5"]
    compared = 0
    while compared < 30000:
        delim = bytes([rng.choice(b",;\t|:")])
        no_escape = rng.random() < 0.5
        zero = rng.random() < 0.2
        field_list = rng.choice(lists)
        opts = ["-d", text(delim), "-f", field_list]
        if rng.random() < 0.3:
            opts.append("--complement")
        if rng.random() < 0.3:
            opts.append("-s")
        out_delim = delim
        if rng.random() < 0.4:
            out_delim = rng.choice([b";", b"|", b" :: ", b""] if no_escape else [b";", b"|"])
            opts.append("--output-delimiter=" + text(out_delim))
        if zero:
            opts.append("-z")
        end = b"\0" if zero else b"\n"
        alphabet = [c for c in b"abcxyz \xe9\xc3\x80\r\n\\%" if c not in delim + out_delim + end]
        if not no_escape:
            alphabet = [c for c in alphabet if c not in b"\\\r\n"]
        lines = []
        for _ in range(150):
            n = rng.randrange(1 if "-s" in opts else 2, 6)
            fields = [bytes(rng.choice(alphabet) for _ in range(rng.randrange(4))) for _ in range(n)]
            line = delim.join(fields)
            if not zero and line.endswith(b"\r"):
                line += b"x"
            lines.append(line + end)
        data = b"".join(lines)
        want = subprocess.run(["cut"] + opts, input=data, stdout=subprocess.PIPE).stdout
        args = (["-e", ""] if no_escape else []) + opts
        rc, got, err = run(args, data)
        compared += len(lines)
        if rc != 0 or err or got != want:
            fail("cut", args, data, f"got {got[:200]!r}\n  want {want[:200]!r} {err!r}")
    count("cut: records", compared)


writer_cases()
reader_cases()
cut_cases()
for name in sorted(counts):
    print(f"{name}: {counts[name]}")
print(f"{len(failures)} mismatches")
sys.exit(1 if failures else 0)
