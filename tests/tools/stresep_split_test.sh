#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Drives the stresep-split example through a table of invocations: input,
# arguments, and the exit status, standard output and standard error expected.
# Usage: example_test.sh PROGRAM [EMULATOR...]
# A PROGRAM named *.exe is a Windows program (run under wine): the rows that
# cannot apply there are skipped, each with its reason.
set -uo pipefail
prog=("${@:2}" "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0 skipped=0
windows=false
case $1 in *.exe) windows=true ;; esac

pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)) && echo "FAIL $*"; }
skip() { skipped=$((skipped + 1)) && echo "SKIP $1: $2"; }
# On Windows, a command line is UTF-16 text: a byte that is not UTF-8 cannot
# be given in an argument.
not_utf8_arg="a byte that is not UTF-8 cannot be passed in a Windows command line"

# row NAME STATUS INPUT STDOUT STDERR [ARGS...]: runs the program with ARGS
# on INPUT and compares its exit status and standard output exactly. INPUT
# and STDOUT are printf %b strings. STDERR is a grep pattern that standard
# error must match, or "" when it must be empty.
row() {
  local want
  want=$(printf '%b' "$4" | od -An -c)
  check "$1" "$2" "$3" "$want" "${@:5}"
}

# check NAME STATUS INPUT STDOUT STDERR [ARGS...]: as row, with STDOUT as
# od -An -c prints it.
check() {
  local name=$1 status=$2 input=$3 want=$4 err=$5
  shift 5
  local got rc
  # With pipefail, the status is the program's: printf and od succeed.
  got=$(printf '%b' "$input" | "${prog[@]}" "$@" 2>"$tmp/stderr" | od -An -c)
  rc=$?
  local why=""
  [ "$rc" = "$status" ] || why+=" status $rc (want $status);"
  [ "$got" = "$want" ] || why+=" output differs;"
  if [ -z "$err" ]; then
    [ -s "$tmp/stderr" ] && why+=" standard error not empty;"
  else
    grep -q -- "$err" "$tmp/stderr" || why+=" standard error lacks '$err';"
  fi
  if [ -z "$why" ]; then
    pass
  else
    fail "$name:$why"
    echo "  args: $*"
    echo "  got: $got"
    echo "  want: $want"
    sed 's/^/  stderr: /' "$tmp/stderr"
  fi
}

# A first run under an emulator may set it up and say so on standard error
# (wine makes its prefix): it is not a row.
"${prog[@]}" --version >/dev/null 2>&1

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
if $windows; then skip "high-byte escape" "$not_utf8_arg"; else
  row "high-byte escape" 0 'a\xe9,b\n' 'a,b\n' '' -e $'\xe9'
fi
row "stdin as -" 0 'p,q\n' 'p\nq\n' '' -
# A delimiter that is the escape would run the fields together: refused.
row "escape and delimiter alike" 1 'a,b\n' '' "the delimiter ',' is also the escape" -e ,
row "-d is the escape" 1 'C:\\Users\\ada\n' '' "the delimiter '\\\\' is also the escape" -d '\' -f 2
row "-d is the escape, no escape" 0 'C:\\Users\\ada\n' 'Users\n' '' -d '\' -e '' -f 2
row "nul in a line" 1 'a,b\0hidden\nc\n' 'a\nb\nc\n' 'standard input:1: a NUL byte'

# A CR is stripped only just before the LF that ends a line, and only when it
# is not escaped. With -f, a field's CR is always escaped; an output delimiter
# CR before an empty last field is followed by a second one, which reading
# back strips. With -e '' the bytes are cut's.
row "CR at the end of the input" 0 'a,b\r' 'b\\\r\n' '' -f 2
row "CR inside a line" 0 'a\r,b\n' 'a\r\nb\n' ''
row "CR then a NUL" 1 'a,b\r\0c\n' 'b\\\r\n' 'standard input:1: a NUL byte' -f 2
row "escaped CR before LF" 0 'a,x\\\r\n' '["a","x\\u000d"]\n' '' --json
row "escaped escape, then CR" 0 'a,x\\\\\r\n' '["a","x\\\\"]\n' '' --json
row "field's CR escaped" 0 'x\\\r,b\n' 'x\\\r\n' '' -f 1
row "a field's CR escaped, not last" 0 'x\\\r,b\n' 'x\\\r,b\n' '' -f 1,2
row "a field's bare CR escaped" 0 'a\rb,c\n' 'a\\\rb\n' '' -f 1
row "CR in a token, --escaped" 0 'a\\\rb,c\n' 'a\\\rb\nc\n' '' --escaped
row "CR delimiter, empty last field" 0 'a,\n' 'a\r\r\n' '' -f 1,2 --output-delimiter=$'\r'
row "CR field, no escape: as it is" 0 'a\rb,\r\n' 'a\rb\n' '' -e '' -f 1
row "CR field, no escape: cut's bytes" 0 'a,\r,b\n' '\r\n' '' -e '' -f 2
row "CR field, CR a delimiter" 0 'a\\\r\rb\n' 'a\\\r\n' '' -d $'\r' -f 1
row "-z: CR not stripped, escaped" 0 'a,b\r\0' 'b\\\r\0' '' -z -f 2

# An escaped LF is a byte of the field, and the line goes on; after an even
# run of escapes the LF is not escaped. With -f, a field's LF is escaped.
row "escaped LF" 0 'a\\\nb,c\nd\n' '["a\\u000ab","c"]\n["d"]\n' '' --json
row "escaped LF, tokens" 0 'a\\\nb,c\n' 'a\nb\nc\n' ''
row "two escapes, then LF" 0 'a\\\\\nb\n' '["a\\\\"]\n["b"]\n' '' --json
row "three escapes, then LF" 0 'a\\\\\\\nb\n' '["a\\\\\\u000ab"]\n' '' --json
row "escaped LF, then CRLF" 0 'a\\\nb\r\n' '["a\\u000ab"]\n' '' --json
row "escaped LF at the end" 0 'a,b\\\n' '["a","b\\u000a"]\n' '' --json
row "escaped LF in -f" 0 'a\\\nb,c\n' 'a\\\nb\n' '' -f 1
row "escaped LF with -0" 0 'a\\\nb,c\n' 'a\\\nb\0' '' -0 -f 1
row "escaped LF, tokens, --escaped" 0 'a\\\nb,c\\,d\n' 'a\\\nb\nc\\,d\n' '' --escaped
row "--escaped -e ''" 0 'a,b\\\n' 'a\nb\\\n' '' --escaped -e ''
row "escaped LF, other escape" 0 'a%\nb\\\nc\n' '["a\\u000ab\\\\"]\n["c"]\n' '' -e % --json
row "no escape: LF ends" 0 'a\\\nb\n' '["a\\\\"]\n["b"]\n' '' -e '' --json
row "a line's number after joined lines" 1 'a\\\nb\nc\\\nd\0x\ne\n' 'a\\\nb\nc\\\nd\ne\n' \
  'standard input:3: a NUL byte' -f 1
row "the line where a joined record starts" 1 'a\nb\\\nc\0\nd\n' 'a\nb\\\nc\nd\n' \
  'standard input:2: a NUL byte' -f 1
# With -z a NUL always ends a record: an escape before it is a trailing one.
row "-z: escape before NUL" 0 'a\\\0b\0' '["a"]\0["b"]\0' '' -z --json
row "-z: LF is a byte" 0 'a\nb,c\0' 'a\\\nb\0' '' -z -f 1
row "escape LF with -f" 1 '' '' "the escape 0x0A is a byte of the line ends" -e $'\n' -f 1

# -d takes bytes: a character of several (in UTF-8) is refused, whatever the
# locale, unless --delimiter-bytes asks for its bytes.
row "multi-byte delimiter" 1 'price\xe2\x86\x925\n' '' \
  $'the delimiter \'\xe2\x86\x92\' is a character of 3 bytes.*--delimiter-bytes' -d $'\xe2\x86\x92'
row "multi-byte among bytes" 1 '' '' $'the delimiter \'\xc3\xa9\' is a character of 2 bytes' \
  -d $',\xc3\xa9;'
row "--delimiter-bytes" 0 'price\xe2\x86\x925\xe2\x82\xac\n' 'price\n\n\n5\n\x82\xac\n' '' \
  --delimiter-bytes=$'\xe2\x86\x92'
row "-d after --delimiter-bytes" 1 '' '' "is a character of 3 bytes" \
  --delimiter-bytes=$'\xe2\x86\x92' -d $'\xe2\x86\x92'
if $windows; then skip "a high byte alone" "$not_utf8_arg"; else
  row "a high byte alone" 0 'a\xe9b\xe2\n' 'a\nb\n\n' '' -d $'\xe9\xe2'
fi

# Long options as getopt_long takes them: a prefix of one alone, an exact
# name over the longer ones it begins; cut's --delimiter too.
row "--delimiter" 0 'a;b\n' 'b\n' '' --delimiter=';' -f 2
row "--delimiter, value apart" 0 'a;b\n' 'b\n' '' --delimiter ';' -f 2
row "--delimiters" 0 'a;b\n' 'b\n' '' --delimiters=';' -f 2
row "a prefix" 0 'a;b\n' 'b\n' '' --delimiter-b=';' --fi 2
row "a prefix of -d's names: -d" 0 'a;b\n' 'a\nb\n' '' --deli ';'
row "--delim, as cut" 0 'a;b\n' 'b\n' '' --delim=';' -f 2
row "ambiguous: try --help" 1 '' '' "^$try" -f 1 --c
row "ambiguous with a value" 1 '' '' "option '--c=1' is ambiguous" --c=1
row "--c" 1 '' '' "option '--c' is ambiguous; possibilities: '--complement' '--characters'$" \
  -f 1 --c
row "--co" 0 'a,b\n' 'b\n' '' -f 1 --co
row "a prefix of --bytes" 1 '' '' "there is no option '--bytes'" --by=1
row "a missing value, by its name" 1 '' '' "option '--fields' needs an argument" --fie
row "json and --output-delimiter" 1 '' '' \
  "^stresep-split: --output-delimiter does not apply to --json" --json -f 1 --output-delimiter=';'
row "a value that looks like an option" 0 'a-b\n' 'b\n' '' -d - -f 2
row "a cluster" 0 'a,b\nsolo\n' 'b\0' '' -s0f2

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
# Fields past the 64th, which are chosen otherwise than the first ones.
wide=$(seq -s, 70)
row "fields about the 64th" 0 "$wide\n" '1,63,64,65,70\n' '' -f 1,63-65,70
row "complement past the 64th" 0 "$wide\n" '1,64,66\n' '' -f 2-63,65,67- --complement
"${prog[@]}" -f 2-3 "$people" >"$tmp/cut"
row "round trip" 0 '' 'London\\, UK\nParis\n\n' '' -f 1 "$tmp/cut"
row "field not written back" 0 '' 'a;b;c\n' "$tmp/semi:1: a field holds a delimiter; with -e ''" \
  -e '' -f 1,2 --output-delimiter=';' "$tmp/semi"
# The output delimiter comes from the delimiters that are not the escape.
row "-d ab -e a" 1 'xaybz\n' '' "the delimiter 'a' is also the escape" -d ab -e a -f 1,2
row "-d ba -e a" 1 'xaybz\n' '' "the delimiter 'a' is also the escape" -d ba -e a -f 1,2
row "escape as the only delimiter" 1 'a,b\n' '' "the delimiter ',' is also the escape" -d , -e , -f 1

# The output splits back into the same fields when split at the output
# delimiter; with the input's -d, it does not unless that holds it.
printf 'a;b,c\\,d,e\n' >"$tmp/semi2"
"${prog[@]}" -f 1,2 --output-delimiter=';' "$tmp/semi2" >"$tmp/semi-out"
row "round trip at the output delimiter" 0 '' '["a;b","c,d"]\n' '' -d ';' --json "$tmp/semi-out"
row "round trip with both" 0 '' '["a;b","c,d"]\n' '' -d ',;' --json "$tmp/semi-out"
row "no round trip at the input's -d" 0 '' '["a;b;c,d"]\n' '' --json "$tmp/semi-out"

# -s leaves out a record with no delimiter; an escaped one is none.
row "-s fields" 0 'a,b\nsolo\nx\\,y\n\n,\n' 'b\n\n' '' -s -f 2
row "-s tokens" 0 'a,b\nsolo\n' 'a\nb\n' '' --only-delimited
row "-s json" 0 'a,b\nsolo\n' '["a","b"]\n' '' -s --json
row "-s -d ''" 0 'a,b\n' '' '' -s -d ''

# --complement: the fields that the list does not name, to the last.
row "complement" 0 'a,b,c,d\nsolo\n' 'a,c,d\nsolo\n' '' -f 2 --complement
row "complement of a range" 0 'a,b,c,d,e\n' 'a,d,e\n' '' -f 2-3 --complement
row "complement of an open range" 0 'a,b,c\n' 'a\n' '' -f 2- --complement
row "complement of field 1" 0 'a,b\\,x,c\nsolo\n' 'b\\,x,c\n\n' '' -f 1 --complement
row "complement as json" 0 'a,b,c\n' '["a","c"]\n' '' -f 2 --complement --json
row "complement and -s" 0 'a,b,c\nsolo\n' 'a,c\n' '' -f 2 --complement -s

# With an escape, the output delimiter is one byte that a reader splits at;
# with -e '' one of any length joins the fields ("" is NUL, as in cut).
row "output delimiter of two bytes" 1 'a;b,c,d\n' '' "the output delimiter ';;' is not one byte" \
  -f 1,2 --output-delimiter=';;'
row "output delimiter of two bytes, -e ''" 0 'a;b,c,d\n' 'a;b;;c\n' '' -e '' -f 1,2 \
  --output-delimiter=';;'
row "long output delimiter, no escape" 0 'a\\,b,c d\n' 'a\\ :: b\n' '' \
  -e '' -f 1,2 --output-delimiter=' :: '
row "empty output delimiter refused" 1 'a,b,c\n' '' "the output delimiter NUL ends a record" \
  -f 1,3 --output-delimiter=''
row "empty output delimiter: NUL" 0 'a,b,c\n' 'a\0c\n' '' -e '' -f 1,3 --output-delimiter=''
row "output delimiter LF refused" 1 'a,b\n' '' "the output delimiter 0x0A ends the output records" \
  -f 1,2 --output-delimiter=$'\n'
row "output delimiter LF with -0" 0 'a,b\n' 'a\nb\0' '' -0 -f 1,2 --output-delimiter=$'\n'
row "multi-byte output delimiter" 0 'a,b\n' 'a\xe2\x86\x92b\n' '' -e '' -f 1,2 \
  --output-delimiter=$'\xe2\x86\x92'

# On input with no escape, where the two programs' rules are the same (every
# line holds a delimiter, or -s is given), the output is GNU cut's.
if cut --version 2>/dev/null | grep -q GNU; then
  cut_row() {
    local name=$1 input=$2 want
    shift 2
    want=$(printf '%b' "$input" | cut "$@" | od -An -c)
    check "as cut: $name" 0 "$input" "$want" '' "$@"
  }
  # The same, with -e '' (cut's bytes, whatever they hold) given to the
  # program alone.
  cut_row_no_escape() {
    local name=$1 input=$2 want
    shift 2
    want=$(printf '%b' "$input" | cut "$@" | od -An -c)
    check "as cut, -e '': $name" 0 "$input" "$want" '' -e '' "$@"
  }
  mixed='a,b,c\nsolo\n,\n\nx,y,z,w\n'
  cut_row "-f 2" 'a,b,c\nd,e\n,\n' -d , -f 2
  cut_row "-f 3-,1" 'a,b,c,d\ne,f\n' -d , -f 3-,1
  cut_row "-s" "$mixed" -d , -f 2 -s
  cut_row "-s, list" "$mixed" -d , -f 1,3- -s
  cut_row "--complement" 'a,b,c,d\ne,f\n' -d , -f 2 --complement
  cut_row "--complement, range" 'a,b,c,d,e\nf,g\n' -d , -f 2-3 --complement
  cut_row "--complement -s" "$mixed" -d , -f 2- --complement -s
  cut_row_no_escape "long output delimiter" 'a b,c,d\ne,f\n' -d , -f 1,3 --output-delimiter=' :: '
  cut_row_no_escape "empty output delimiter" 'a:b:c\nd:e\n' -d : -f 1- --output-delimiter=''
  cut_row_no_escape "-z -s" 'a,b\nc\0solo\0d,e\0' -z -d , -f 2 -s
  cut_row "blank-separated list" 'a,b,c,d\n' -d , -f '1 3'
  cut_row "-z -s, no LF in a field" 'a,b\0solo\0d,e\0' -z -d , -f 2 -s
  # Past field 64, lists unsorted, overlapping and touching.
  wide="$(seq -s, 1 130)\n$(seq -s, 201 270)\n"
  cut_row "past 64" "$wide" -d , -f 120-,70-90,75-80,85-95,96,66,3
  cut_row "past 64, --complement" "$wide" -d , -f 120-,70-90,75-80,85-95,96,66,3 --complement
else
  skip "as cut" "GNU cut is not found"
fi

# -0 ends each output record with NUL; -z reads NUL-ended records too.
row "-0 tokens" 0 'a,b\n\n' 'a\0b\0\0' '' -0
row "-0 keeps records" 0 'a,b,c\nd,e,f\n' 'a,b\0d,e\0' '' -0 -f 1,2
row "-0 output delimiter" 0 'a,b,c\nd,e,f\n' 'a;b\0d;e\0' '' -0 -f 1,2 --output-delimiter=';'
row "-0 escapes fields" 0 'x\\,y,z\n' 'x\\,y\0' '' -0 -f 1
row "-0 json" 0 'a,b\n' '["a","b"]\0' '' -0 --json
row "-z records" 0 'a,b\nc\0d,e\0' 'b\\\nc\0e\0' '' -z -f 2
row "-z keeps CR" 0 'a,b\r\0' 'b\\\r\0' '' -z -f 2

row "json" 0 'a,"q",b\\\\\n\nt\t\n' '["a","\\"q\\"","b\\\\"]\n[""]\n["t\\u0009"]\n' '' --json
# One U+FFFD for each maximal subpart of an ill-formed sequence, as Python's
# decode('utf-8', 'replace') gives.
row "json: a truncated sequence" 0 '\xf0\x9f\x98\n\xe2\x82x\xf4\x90\n' \
  '["\xef\xbf\xbd"]\n["\xef\xbf\xbdx\xef\xbf\xbd\xef\xbf\xbd"]\n' '' --json
row "json is utf-8" 0 'a\xff\xc3\xa9\xed\xa0\n' '["a\xef\xbf\xbd\xc3\xa9\xef\xbf\xbd\xef\xbf\xbd"]\n' \
  '' -d '' --json

# Files: an unreadable one is named, the others are still split, status 1.
row "files with a missing one" 1 '' '1\n2\n3\n' "$tmp/missing: No such file or directory" \
  "$tmp/one" "$tmp/missing" "$tmp/two"
row "a directory" 1 '' '' "$tmp: Is a directory" "$tmp"

# The sample: the same options apply to it as to a file.
sample='name,city,notes\nAda,London\\, UK,counts \\\\ from 1\nBob,,no city given\nCy,"Paris\\, FR",on two\\\nlines\n'
row "sample fields" 0 '' 'city\nLondon\\, UK\n\n"Paris\\, FR"\n' '' --sample -f 2
row "sample as the input" 0 '' "$("${prog[@]}" -f 2 < <(printf '%b' "$sample"))\n" '' --sample -f 2
row "sample json" 0 '' '["city"]\n["London, UK"]\n[""]\n["\\"Paris, FR\\""]\n' '' --sample -f 2 --json
row "sample tokens" 0 '' "$("${prog[@]}" < <(printf '%b' "$sample"))\n" '' --sample
row "sample and a file" 1 '' '' "--sample reads no file, but '$people' was given" --sample "$people"

# Usage errors: status 1 (as cut), one precise message and where to find help.
row "unknown option" 1 '' '' "unknown option '-x'" -x
row "unknown long option" 1 '' '' "^stresep-split: unrecognized option '--bogus'$" --bogus
row "unknown long option with a value" 1 '' '' "unrecognized option '--bogus=1'" --bogus=1
row "try --help" 1 '' '' "^$try" -x
row "value to a flag" 1 '' '' "option '--json' takes no value" --json=1
row "missing argument" 1 '' '' "option '-d' needs an argument" -d
row "escape too long" 1 '' '' 'the escape must be one byte, or "" for none, not "ab"' -e ab
row "second field list" 1 '' '' "only one field list may be given" -f 1 -f 3
row "field 0" 1 '' '' "invalid field list '0': fields are numbered from 1" -f 0
row "field too large" 1 '' '' "field number '99999999999999999999999' is too large" \
  -f 99999999999999999999999
row "field list syntax" 1 '' '' "invalid field list '1,x': 'x' is not a field" -f 1,x
row "empty item" 1 '' '' "invalid field list '1,': an empty item" -f 1,
row "decreasing range" 1 '' '' "'3-1' is a decreasing range" -f 3-1
row "output delimiter alone" 1 '' '' "--output-delimiter needs -f" --output-delimiter=';'
row "complement alone" 1 '' '' "--complement needs -f" --complement
row "output delimiter is the escape" 1 '' '' "the output delimiter '%' is the escape" \
  -f 1 -e % --output-delimiter=%
# cut's -b and -c: no meaning once escapes are removed.
row "no -b" 1 '' '' "there is no option '-b': stresep-split cuts fields (-f) only" -b 1
row "no -c" 1 '' '' "there is no option '-c'" -c1-3
row "no --bytes" 1 '' '' "there is no option '--bytes'" --bytes=1
row "no --characters" 1 '' '' "there is no option '--characters'" --characters 1

row "help" 0 '' "$("${prog[@]}" --help)\n" '' --help
row "version" 0 '' "$("${prog[@]}" --version)\n" '' --version
if grep -q '^stresep-split (stresep) [0-9]' < <("${prog[@]}" --version); then pass; else
  fail "version line"
fi
# --help names every long option the program takes.
for option in delimiter delimiters delimiter-bytes escape escaped fields complement output-delimiter only-delimited \
  json null zero-terminated sample help version; do
  if "${prog[@]}" --help | grep -q -- "--$option"; then pass; else
    fail "--help lacks --$option"
  fi
done

# A field that a read ends, then a NUL read later: the field is kept.
got=$({ printf 'x,ab'; sleep 0.3; printf '\0y\nc,d\n'; } | "${prog[@]}" -f 2 2>/dev/null | od -An -c)
if [ "$got" = "$(printf 'ab\nd\n' | od -An -c)" ]; then pass; else
  fail "a NUL after a read: $got"
fi

# A long line: no fixed buffer.
head -c 3000000 /dev/zero | tr '\0' 'x' >"$tmp/long"
printf ',end\n' >>"$tmp/long"
got=$("${prog[@]}" "$tmp/long" | wc -c)
if [ "$got" = $((3000000 + 1 + 4)) ]; then pass; else
  fail "long line: $got bytes out"
fi

# Standard output and standard error to one file: each message comes after
# the output of the records before it, as with cut.
in_order() {
  local name=$1 want=$2
  shift 2
  "${prog[@]}" "$@" </dev/null >"$tmp/both" 2>&1
  if cmp -s "$tmp/both" <(printf '%b' "$want"); then pass; else
    fail "in order: $name: got $(od -An -c "$tmp/both" | tr -s ' \n' ' ')"
  fi
}
printf 'a,b\0x\nc,d\n' >"$tmp/with-nul"
printf 'x;y,z\nu,v\n' >"$tmp/semi3"
in_order "a missing file" "1\nstresep-split: $tmp/missing: No such file or directory\n3\n" \
  -f 1 "$tmp/one" "$tmp/missing" "$tmp/two"
in_order "a NUL byte" "1\na\nstresep-split: $tmp/with-nul:1: a NUL byte ends the line early: the rest \
of the line is left out\nc\n" -f 1 "$tmp/one" "$tmp/with-nul"
in_order "a field noted once" "x;y;z\nstresep-split: $tmp/semi3:1: a field holds a \
delimiter; with -e '' it is written as it is, as cut writes it, and the output does not split back \
into the same fields (noted once)\nu;v\nx;y;z\nu;v\n" \
  -e '' -f 1,2 --output-delimiter=';' "$tmp/semi3" "$tmp/semi3"
in_order "a directory" "1\nstresep-split: $tmp: Is a directory\n3\n" \
  -f 1 "$tmp/one" "$tmp" "$tmp/two"

# Every write error is reported once, with the program's name, status 1:
# from --help and --version, from output held to the end, from the first
# block of a long output, and before a message.
if [ -w /dev/full ]; then
  while read -r -a args; do
    "${prog[@]}" "${args[@]}" </dev/null >/dev/full 2>"$tmp/stderr"
    rc=$?
    if [ "$rc" = 1 ] && [ "$(grep -c '^stresep-split: write error: ' "$tmp/stderr")" = 1 ] &&
      [ "$(wc -l <"$tmp/stderr")" = 1 ]; then pass; else
      fail "write error with ${args[*]}: status $rc, $(cat "$tmp/stderr")"
    fi
  done <<LIST
--help
--version
--sample
-f 2 $people
$tmp/long
-f 1 $tmp/one $tmp/missing
LIST
else
  skip "write errors" "no /dev/full"
fi

# To a terminal, each record's output is written as soon as the record is
# split, with or without a newline; to a pipe, output is held until the input
# ends (or a block is full). The program's input is a FIFO that is kept open
# after one record; the terminal comes from script (util-linux), and is only
# the program's output (wine would take an input from it for a console's).
# early NAME TERMINAL ARRIVES WANT INPUT ARGS...: whether WANT (a fixed
# string) comes out before the input ends is ARRIVES (true or false).
early() {
  local name=$1 terminal=$2 arrives=$3 want=$4 input=$5
  shift 5
  rm -f "$tmp/fifo" "$tmp/early"
  mkfifo "$tmp/fifo"
  if $terminal; then
    script -q -e -c "$(printf '%q ' "${prog[@]}" "$@") <$(printf '%q' "$tmp/fifo")" /dev/null \
      </dev/null >"$tmp/early" 2>&1 &
  else
    "${prog[@]}" "$@" <"$tmp/fifo" >"$tmp/early" 2>&1 &
  fi
  local pid=$! waited=0
  exec 3>"$tmp/fifo"
  printf '%b' "$input" >&3
  # On a terminal, long enough for a loaded machine to start the program; to
  # a pipe, the output must not come however long one waits.
  local limit=200
  $terminal || limit=10
  while ! grep -qF -- "$want" "$tmp/early" && [ "$waited" -lt "$limit" ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  local got=false
  grep -qF -- "$want" "$tmp/early" && got=true
  exec 3>&-
  wait "$pid"
  local rc=$?
  if [ "$got" = "$arrives" ] && [ "$rc" = 0 ] && grep -qF -- "$want" "$tmp/early"; then pass; else
    fail "$name: before the input ended, '$want' came out: $got (want $arrives); status $rc;" \
      "output $(od -An -c "$tmp/early" | tr -s ' \n' ' ')"
  fi
}
if ! command -v script >/dev/null; then
  skip "terminal" "no script (util-linux)"
else
  early "terminal, tokens" true true 'p,q' 'p\\,q\n'
  early "terminal, -f" true true 'a;c' 'a,b,c\n' -f 1,3 --output-delimiter=';'
  early "terminal, -0" true true 'p,q' 'p\\,q\n' -0
  early "pipe" false false 'p,q' 'p\\,q\n'
fi

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" = 0 ]
