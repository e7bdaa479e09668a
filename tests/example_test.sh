#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Drives the stresep-split example through its options, inputs and errors.
# Usage: example_test.sh PROGRAM [EMULATOR...]
set -uo pipefail
prog=("${@:2}" "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0

# expect NAME STATUS STDOUT [ARGS...] < input: runs the program and compares
# its exit status and standard output exactly.
expect() {
  local name=$1 status=$2 want=$3
  shift 3
  local got rc
  got=$("${prog[@]}" "$@" 2>"$tmp/stderr" | od -An -c)
  rc=${PIPESTATUS[0]}
  want=$(printf '%b' "$want" | od -An -c)
  if [ "$rc" = "$status" ] && [ "$got" = "$want" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $name: status $rc (want $status)"
    echo "  got: $got"
    echo "  want: $want"
    sed 's/^/  stderr: /' "$tmp/stderr"
  fi
}

# stderr_has NAME PATTERN: the last run's standard error matches PATTERN.
stderr_has() {
  if grep -q -- "$2" "$tmp/stderr"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $1: standard error lacks '$2':"
    sed 's/^/  /' "$tmp/stderr"
  fi
}

expect "defaults" 0 'a\nb,c\n\nd\\\n' <<<'a,b\,c,,d\\'
expect "crlf" 0 'a\nb\nc\n' < <(printf 'a,b\r\nc\r\n')
expect "last line without LF" 0 'x\ny\n' < <(printf 'x,y')
expect "nul output" 0 'a\0b\0\0' -0 < <(printf 'a,b\n\n')
expect "json" 0 '["a","\\"q\\"","b\\\\"]\n[""]\n["t\\u0009"]\n' --json \
  < <(printf 'a,"q",b\\\\\n\nt\t\n')
expect "delimiters and escape" 0 'x;y\nz\n' -d ';' -e '%' <<<'x%;y;z'
expect "attached values" 0 'x;y\nz\n' '-d;' '-e%' <<<'x%;y;z'
expect "no escape" 0 'a\\\nb\n' -e '' <<<'a\,b'
expect "no delimiters" 0 'a,b;c\n' -d '' <<<'a,b;c'
expect "high-byte escape" 0 'a,b\n' -e $'\xe9' < <(printf 'a\xe9,b\n')
expect "stdin as -" 0 'p\nq\n' - <<<'p,q'

# A long line: no fixed buffer.
head -c 3000000 /dev/zero | tr '\0' 'x' >"$tmp/long"
printf ',end\n' >>"$tmp/long"
got=$("${prog[@]}" "$tmp/long" | wc -c)
if [ "$got" = $((3000000 + 1 + 4)) ]; then passed=$((passed + 1)); else
  failed=$((failed + 1)) && echo "FAIL long line: $got bytes out"
fi

# Files: an unreadable one is named, the others are still split, status 1.
printf '1,2\n' >"$tmp/one"
printf '3\n' >"$tmp/two"
expect "files with a missing one" 1 '1\n2\n3\n' "$tmp/one" "$tmp/missing" "$tmp/two" </dev/null
stderr_has "missing file named" "$tmp/missing: No such file or directory"
expect "a directory" 1 '' "$tmp" </dev/null
stderr_has "directory named" "$tmp: Is a directory"

# Usage errors: status 2, one message and the usage line.
expect "unknown option" 2 '' -x </dev/null
stderr_has "unknown option message" "unknown option '-x'"
stderr_has "usage line" "^usage: stresep-split"
expect "missing argument" 2 '' -d </dev/null
stderr_has "missing argument message" "option '-d' needs an argument"
expect "escape too long" 2 '' -e ab </dev/null
stderr_has "escape message" 'the escape must be one byte'
expect "two formats" 2 '' -0 --json </dev/null
# -f: cut's field lists, in input order, each field once and escaped again.
printf 'Ada,London\\, UK,42\nBob,Paris,7,extra\nsolo\n' >"$tmp/people"
expect "one field" 0 'London\\, UK\nParis\n\n' -f 2 "$tmp/people"
expect "list and open range" 0 'Ada,42\nBob,7,extra\nsolo\n' -f 3-,1 "$tmp/people"
expect "range to" 0 'Ada;London\\, UK\nBob;Paris\nsolo\n' -f -2 --output-delimiter=';' \
  "$tmp/people"
expect "fields as json" 0 '["London, UK"]\n["Paris"]\n[]\n' -f 2 --json "$tmp/people"
expect "fields with nul" 0 'London, UK\0Paris\0' -f 2 -0 "$tmp/people"
expect "round trip" 0 'London\\, UK\nParis\n\n' -f 1 < <("${prog[@]}" -f 2-3 "$tmp/people")
expect "field list" 2 '' -f 0 </dev/null
stderr_has "field list message" 'invalid field list "0"'
expect "output delimiter alone" 2 '' --output-delimiter=';' </dev/null
printf 'a;b,c\n' >"$tmp/semi"
expect "field not written back" 1 'a;b;c\n' -e '' -f 1,2 --output-delimiter=';' "$tmp/semi"
stderr_has "file and line named" "$tmp/semi:1: a field holds a delimiter"
expect "nul in a line" 1 'a\nb\nc\n' < <(printf 'x\nz\na,b\0hidden\nc\n' | tail -n +3)
stderr_has "nul reported" "standard input:1: a NUL byte"
expect "json is utf-8" 0 '["a\xef\xbf\xbd\xc3\xa9\xef\xbf\xbd\xef\xbf\xbd"]\n' -d '' --json \
  < <(printf 'a\xff\xc3\xa9\xed\xa0\n')

expect "help" 0 "$("${prog[@]}" --help)\n" --help

# The sample: asked for, or by default on a terminal.
sample=$("${prog[@]}" --sample)
for token in '[London, UK]' '[counts \ from 1]' '  []' '[ends with an escape]'; do
  if grep -qF -- "$token" <<<"$sample"; then passed=$((passed + 1)); else
    failed=$((failed + 1)) && echo "FAIL sample lacks $token"
  fi
done
if command -v script >/dev/null; then
  on_tty=$(script -qec "${prog[*]}" /dev/null </dev/null | tr -d '\r')
  if grep -qF '[London, UK]' <<<"$on_tty"; then passed=$((passed + 1)); else
    failed=$((failed + 1)) && echo "FAIL no sample on a terminal: $on_tty"
  fi
fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
