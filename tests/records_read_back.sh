#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The records that the examples write with stresep.hpp's escaper for records,
# read back whole by stresep-split --json: examples/records (its table, and
# random fields given as its arguments: LF, CR, the delimiter, the escape),
# stresep.hpp's example of for_records() and the README's (both built as
# written there, by tests/CMakeLists.txt).
# Usage: records_read_back.sh STRESEP-SPLIT RECORDS HEADER-EXAMPLE README-EXAMPLE [EMULATOR...]
#        (SEED, READ_BACK_ROUNDS)
set -uo pipefail
export LC_ALL=C
emulator=("${@:5}")
cutter=("${emulator[@]}" "$1")
records=("${emulator[@]}" "$2")
header=("${emulator[@]}" "$3")
readme=("${emulator[@]}" "$4")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
RANDOM=${SEED:-38}
rounds=${READ_BACK_ROUNDS:-150}
passed=0 failed=0

# same NAME GOT WANT
same() {
  if [ "$2" = "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s\n--- read back\n%s\n--- written\n%s\n' "$1" "$2" "$3"
  fi
}

# read_back FILE: the file's records as stresep-split --json gives them.
read_back() {
  "${cutter[@]}" --json "$1" | tr -d '\r'
}

"${records[@]}" >"$tmp/table.csv" || echo "FAIL records exited with $?"
same "examples/records, its table" "$(read_back "$tmp/table.csv")" '["name","city","note"]
["Ada","London, UK","two\u000alines"]
["Bob","C:\\Users\\bob","ends in a CR\u000d"]
["Chloé","","a CRLF\u000d\u000ainside"]'

"${header[@]}" "$tmp/header.csv" || echo "FAIL stresep.hpp's example exited with $?"
same "stresep.hpp's example" "$(read_back "$tmp/header.csv")" '["Ada","London, UK","two\u000alines","42"]'

(cd "$tmp" && "${readme[@]}") || echo "FAIL the README's example exited with $?"
same "the README's example" "$(read_back "$tmp/people.csv")" '["Ada","London, UK","42","two\u000alines"]'

# json FIELD...: the fields as a JSON array, as stresep-split writes one.
json() {
  local field out="[" i c sep=""
  for field in "$@"; do
    out+="$sep\""
    sep=,
    for ((i = 0; i < ${#field}; ++i)); do
      c=${field:i:1}
      case $c in
      '"' | '\') out+="\\$c" ;;
      [[:cntrl:]]) out+=$(printf '\\u%04x' "'$c") ;;
      *) out+=$c ;;
      esac
    done
    out+='"'
  done
  REPLY="$out]"
}

# Random fields as the arguments of examples/records. A Windows command line
# cannot carry an LF or a CR as they are: not there.
case $2 in
*.exe) echo "SKIP random fields: a Windows command line does not carry LF and CR" ;;
*)
  bytes=(a b , , '\' '\' $'\n' $'\r' $'\t' ' ' '"' ';' x)
  for ((r = 0; r < rounds; ++r)); do
    fields=()
    for ((f = 0; f <= RANDOM % 5; ++f)); do
      field=""
      for ((k = 0; k < RANDOM % 9; ++k)); do
        field+=${bytes[RANDOM % ${#bytes[@]}]}
      done
      fields+=("$field")
    done
    # One empty argument writes an empty record, which reads back as one
    # empty field; so does no argument at all, which writes the table.
    ((${#fields[@]} == 0)) && fields=("")
    "${records[@]}" "${fields[@]}" >"$tmp/args.csv"
    json "${fields[@]}"
    same "examples/records $(printf '%q ' "${fields[@]}")" "$(read_back "$tmp/args.csv")" "$REPLY"
  done
  ;;
esac

echo "read back whole: $passed, failed: $failed"
((failed == 0 && passed > 0))
