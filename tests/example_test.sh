#!/usr/bin/env bash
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
