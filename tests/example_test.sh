#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Drives the stresep-split example through a table of invocations: input,
# arguments, and the exit status, standard output and standard error expected.
# Usage: example_test.sh PROGRAM [EMULATOR...]
set -uo pipefail
prog=("${@:2}" "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0

# row NAME STATUS INPUT STDOUT STDERR [ARGS...]: runs the program with ARGS
# on INPUT and compares its exit status and standard output exactly. INPUT
# and STDOUT are printf %b strings. STDERR is a grep pattern that standard
# error must match, or "" when it must be empty.
row() {
  local name=$1 status=$2 input=$3 want=$4 err=$5
  shift 5
  local got rc
  # With pipefail, the status is the program's: printf and od succeed.
  got=$(printf '%b' "$input" | "${prog[@]}" "$@" 2>"$tmp/stderr" | od -An -c)
  rc=$?
  want=$(printf '%b' "$want" | od -An -c)
  local why=""
  [ "$rc" = "$status" ] || why+=" status $rc (want $status);"
  [ "$got" = "$want" ] || why+=" output differs;"
  if [ -z "$err" ]; then
    [ -s "$tmp/stderr" ] && why+=" standard error not empty;"
  else
    grep -q -- "$err" "$tmp/stderr" || why+=" standard error lacks '$err';"
  fi
  if [ -z "$why" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $name:$why"
    echo "  args: $*"
    echo "  got: $got"
    echo "  want: $want"
    sed 's/^/  stderr: /' "$tmp/stderr"
  fi
}

printf 'Ada,London\\, UK,42\nBob,Paris,7,extra\nsolo\n' >"$tmp/people"
printf '1,2\n' >"$tmp/one"
printf '3\n' >"$tmp/two"
printf 'a;b,c\n' >"$tmp/semi"
people=$tmp/people
try="Try 'stresep-split --help'"

# Splitting: the tokens of every record, one output record each.
row "defaults" 0 'a,b\\,c,,d\\\\\n' 'a\nb,c\n\nd\\\n' ''
row "crlf" 0 'a,b\r\nc\r\n' 'a\nb\nc\n' ''
row "last line without LF" 0 'x,y' 'x\ny\n' ''
row "delimiters and escape" 0 'x%;y;z\n' 'x;y\nz\n' '' -d ';' -e '%'
row "attached values" 0 'x%;y;z\n' 'x;y\nz\n' '' '-d;' '-e%'
row "long options" 0 'x%;y;z\n' 'x;y\nz\n' '' --delimiters=';' --escape '%'
row "no escape" 0 'a\\,b\n' 'a\\\nb\n' '' -e ''
row "no delimiters" 0 'a,b;c\n' 'a,b;c\n' '' -d ''
row "high-byte escape" 0 'a\xe9,b\n' 'a,b\n' '' -e $'\xe9'
row "stdin as -" 0 'p,q\n' 'p\nq\n' '' -
row "escape and delimiter alike" 0 'a,b\n' 'ab\n' '' -e ,
row "nul in a line" 1 'a,b\0hidden\nc\n' 'a\nb\nc\n' 'standard input:1: a NUL byte'

# Options anywhere; "--" ends them.
row "option after a file" 0 '' 'London\\, UK\nParis\n\n' '' "$people" -f 2
row "options around files" 0 '' '1,2\n3\n' '' -f 1 "$tmp/one" -d ';' "$tmp/two"
row "-- ends the options" 1 '' '' "-f: No such file or directory" -- -f
row "-- then stdin" 0 'a,b\n' 'a\nb\n' '' -- -

# -f: cut's field lists, in input order, each field once and escaped again.
row "one field" 0 '' 'London\\, UK\nParis\n\n' '' -f 2 "$people"
row "list and open range" 0 '' 'Ada,42\nBob,7,extra\nsolo\n' '' -f 3-,1 "$people"
row "range to" 0 '' 'Ada;London\\, UK\nBob;Paris\nsolo\n' '' -f -2 --output-delimiter=';' "$people"
row "fields as json" 0 '' '["London, UK"]\n["Paris"]\n[]\n' '' -f 2 --json "$people"
row "a far field" 0 '' '\n\n\n' '' -f 1000000000 "$people"
"${prog[@]}" -f 2-3 "$people" >"$tmp/cut"
row "round trip" 0 '' 'London\\, UK\nParis\n\n' '' -f 1 "$tmp/cut"
row "field not written back" 1 '' 'a;b;c\n' "$tmp/semi:1: a field holds a delimiter" \
  -e '' -f 1,2 --output-delimiter=';' "$tmp/semi"
# The output delimiter comes from the delimiters that are not the escape.
row "-d ab -e a" 0 'xaybz\n' 'xybz\n' '' -d ab -e a -f 1,2
row "-d ba -e a" 0 'xaybz\n' 'xybz\n' '' -d ba -e a -f 1,2
row "escape as the only delimiter" 0 'a,b\n' 'ab\n' '' -d , -e , -f 1

# -0 ends each output record with NUL; -z reads NUL-ended records too.
row "-0 tokens" 0 'a,b\n\n' 'a\0b\0\0' '' -0
row "-0 keeps records" 0 'a,b,c\nd,e,f\n' 'a,b\0d,e\0' '' -0 -f 1,2
row "-0 output delimiter" 0 'a,b,c\nd,e,f\n' 'a;b\0d;e\0' '' -0 -f 1,2 --output-delimiter=';'
row "-0 escapes fields" 0 'x\\,y,z\n' 'x\\,y\0' '' -0 -f 1
row "-0 json" 0 'a,b\n' '["a","b"]\0' '' -0 --json
row "-z records" 0 'a,b\nc\0d,e\0' 'b\nc\0e\0' '' -z -f 2
row "-z keeps CR" 0 'a,b\r\0' 'b\r\0' '' -z -f 2

row "json" 0 'a,"q",b\\\\\n\nt\t\n' '["a","\\"q\\"","b\\\\"]\n[""]\n["t\\u0009"]\n' '' --json
row "json is utf-8" 0 'a\xff\xc3\xa9\xed\xa0\n' '["a\xef\xbf\xbd\xc3\xa9\xef\xbf\xbd\xef\xbf\xbd"]\n' \
  '' -d '' --json

# Files: an unreadable one is named, the others are still split, status 1.
row "files with a missing one" 1 '' '1\n2\n3\n' "$tmp/missing: No such file or directory" \
  "$tmp/one" "$tmp/missing" "$tmp/two"
row "a directory" 1 '' '' "$tmp: Is a directory" "$tmp"

# The sample: the same options apply to it as to a file.
sample='name,city,notes\nAda,London\\, UK,counts \\\\ from 1\nBob,,no city given\nCy,"Paris\\, FR",ends with an escape\\\n'
row "sample fields" 0 '' 'city\nLondon\\, UK\n\n"Paris\\, FR"\n' '' --sample -f 2
row "sample as the input" 0 '' "$("${prog[@]}" -f 2 < <(printf '%b' "$sample"))\n" '' --sample -f 2
row "sample json" 0 '' '["city"]\n["London, UK"]\n[""]\n["\\"Paris, FR\\""]\n' '' --sample -f 2 --json
row "sample tokens" 0 '' "$("${prog[@]}" < <(printf '%b' "$sample"))\n" '' --sample
row "sample and a file" 2 '' '' "--sample reads no file, but '$people' was given" --sample "$people"

# Usage errors: status 2, one precise message and where to find help.
row "unknown option" 2 '' '' "unknown option '-x'" -x
row "unknown long option" 2 '' '' "unknown option '--bogus'" --bogus
row "try --help" 2 '' '' "^$try" -x
row "value to a flag" 2 '' '' "option '--json' takes no value" --json=1
row "missing argument" 2 '' '' "option '-d' needs an argument" -d
row "escape too long" 2 '' '' 'the escape must be one byte, or "" for none, not "ab"' -e ab
row "second field list" 2 '' '' "only one field list may be given" -f 1 -f 3
row "field 0" 2 '' '' "invalid field list '0': fields are numbered from 1" -f 0
row "field too large" 2 '' '' "field number '99999999999999999999999' is too large" \
  -f 99999999999999999999999
row "field list syntax" 2 '' '' "invalid field list '1,x': 'x' is not a field" -f 1,x
row "empty item" 2 '' '' "invalid field list '1,': an empty item" -f 1,
row "decreasing range" 2 '' '' "'3-1' is a decreasing range" -f 3-1
row "output delimiter alone" 2 '' '' "--output-delimiter needs -f" --output-delimiter=';'
row "output delimiter too long" 2 '' '' 'must be one byte, not ";;"' -f 1 --output-delimiter=';;'
row "output delimiter is the escape" 2 '' '' "the output delimiter '%' is the escape" \
  -f 1 -e % --output-delimiter=%

row "help" 0 '' "$("${prog[@]}" --help)\n" '' --help
row "version" 0 '' "$("${prog[@]}" --version)\n" '' --version
grep -q '^stresep-split (stresep) [0-9]' < <("${prog[@]}" --version) && passed=$((passed + 1)) ||
  { failed=$((failed + 1)) && echo "FAIL version line"; }
# --help names every long option the program takes.
for option in delimiters escape fields output-delimiter json null zero-terminated sample help \
  version; do
  if "${prog[@]}" --help | grep -q -- "--$option"; then passed=$((passed + 1)); else
    failed=$((failed + 1)) && echo "FAIL --help lacks --$option"
  fi
done

# A write error is reported, with status 1.
if [ -w /dev/full ]; then
  "${prog[@]}" --sample >/dev/full 2>"$tmp/stderr"
  rc=$?
  if [ "$rc" = 1 ] && grep -q 'write error' "$tmp/stderr"; then passed=$((passed + 1)); else
    failed=$((failed + 1)) && echo "FAIL write error: status $rc, $(cat "$tmp/stderr")"
  fi
fi

# A long line: no fixed buffer.
head -c 3000000 /dev/zero | tr '\0' 'x' >"$tmp/long"
printf ',end\n' >>"$tmp/long"
got=$("${prog[@]}" "$tmp/long" | wc -c)
if [ "$got" = $((3000000 + 1 + 4)) ]; then passed=$((passed + 1)); else
  failed=$((failed + 1)) && echo "FAIL long line: $got bytes out"
fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
