#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The round trip that stresep-split's manual promises: the fields that -f
# prints, split again at the output delimiter with the same escape, are the
# fields it chose. Random records (escapes, escaped LFs and CRs, CR before
# LF, runs of escapes, delimiters, a NUL now and then) in groups, each group
# with its own delimiters, escape, field list, output delimiter and record
# ends (LF; LF in and NUL out with -0; NUL with -z):
#   want: PROGRAM OPTIONS -f LIST --json FILE
#   got:  PROGRAM OPTIONS -f LIST --output-delimiter=C FILE |
#         PROGRAM -d C -e ESC --json
# One program run gives a group's records, so that the test stays quick under
# an emulator. A record of which no field is chosen prints an empty record,
# which reads back as one empty field: [] is taken as [""].
# Usage: example_roundtrip.sh PROGRAM [EMULATOR...]   (SEED, ROUND_TRIP_GROUPS, ROUND_TRIP_RECORDS)
set -uo pipefail
prog=("${@:2}" "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
RANDOM=${SEED:-2026}
groups=${ROUND_TRIP_GROUPS:-40}
records=${ROUND_TRIP_RECORDS:-260}
# With the default sizes, at least this many records are compared.
least=10000
[ -n "${ROUND_TRIP_GROUPS:-}${ROUND_TRIP_RECORDS:-}" ] && least=0

# pick WORD...: one of the words, at random, in REPLY (not through $(...),
# which would take away a word's LF).
pick() {
  local words=("$@")
  REPLY=${words[RANDOM % ${#words[@]}]}
}

# A first run under an emulator may set it up and say so on standard error.
"${prog[@]}" --version >/dev/null 2>&1

compared=0 differ=0 failed=0
for ((g = 0; g < groups; ++g)); do
  pick lf lf lf nul-out zero
  mode=$REPLY
  pick "\\" "\\" "\\" '%' ','
  esc=$REPLY
  # Delimiters: a few of these bytes, but not the escape (refused).
  delims=""
  for d in ',' ';' : $'\r' $'\n' '%'; do
    [ "$d" = "$esc" ] && continue
    ((RANDOM % 3 == 0)) && delims+=$d
  done
  [ -n "$delims" ] || delims=';'
  # The output delimiter: one byte, not the escape, nor the LF that ends the
  # output records.
  candidates=()
  for d in ',' ';' : $'\r' '|' $'\n'; do
    [ "$d" = "$esc" ] && continue
    [ "$d" = $'\n' ] && [ "$mode" != zero ] && continue
    candidates+=("$d")
  done
  pick "${candidates[@]}"
  out=$REPLY
  pick 1 2 3 1,3 2- -2 1- 3-4 1,4-
  list=$REPLY
  args=(-d "$delims" -e "$esc" -f "$list")
  ((RANDOM % 3 == 0)) && args+=(--complement)
  back=(-e "$esc" --json)
  case $mode in
  nul-out) args+=(-0) back+=(-z) ;;
  zero) args+=(-z) back+=(-z) ;;
  esac
  # Read back at the output delimiter alone, or at DELIMS when it holds it.
  if [[ $delims == *"$out"* ]] && ((RANDOM % 2)); then back+=(-d "$delims"); else
    back+=(-d "$out")
  fi

  # The records, as printf %b text: bytes from the delimiters, the escape,
  # CR, LF, NUL and letters; the escape before the record's end, before a CR,
  # doubled and trebled; then the record's end.
  end='\n'
  [ "$mode" = zero ] && end='\0'
  e=$esc
  [ "$e" = "\\" ] && e="\\\\"
  [ "$e" = $'\r' ] && e='\r'
  units=(a b ',' ';' : '|' '%' "$e" "$e" "$e$e" "$e$e$e" '\r' '\r' "$e\\r" "$e$end" "$e$e$end" ' ')
  [ "$mode" = zero ] && units+=('\n' '\n' '\r\n')
  ((RANDOM % 4 == 0)) && units+=('\0')
  text=""
  for ((r = 0; r < records; ++r)); do
    for ((n = RANDOM % 9; n > 0; --n)); do
      text+=${units[RANDOM % ${#units[@]}]}
    done
    ((RANDOM % 8 == 0)) && text+='\r'
    text+=$end
  done
  printf '%b' "$text" >"$tmp/in"

  # Both runs give status 1 for a line that holds a NUL, and only for that.
  "${prog[@]}" "${args[@]}" --json "$tmp/in" 2>/dev/null | tr '\0' '\n' |
    sed 's/^\[\]$/[""]/' >"$tmp/want"
  want_status=$?
  "${prog[@]}" "${args[@]}" --output-delimiter="$out" "$tmp/in" >"$tmp/cut" 2>/dev/null
  cut_status=$?
  "${prog[@]}" "${back[@]}" "$tmp/cut" 2>"$tmp/stderr" | tr '\0' '\n' >"$tmp/got"
  status=$?
  n=$(wc -l <"$tmp/want")
  compared=$((compared + n))
  bad=$(diff <(cat -n "$tmp/want") <(cat -n "$tmp/got") | grep -c '^<')
  nul=0
  [ "$mode" != zero ] && grep -q '\\0' <<<"$text" && nul=1
  if [ "$status" != 0 ] || [ -s "$tmp/stderr" ] || [ "$bad" != 0 ] ||
    [ "$n" != "$(wc -l <"$tmp/got")" ] || [ "$want_status" != "$nul" ] ||
    [ "$cut_status" != "$nul" ]; then
    failed=$((failed + 1))
    differ=$((differ + bad))
    echo "FAIL group $g: $bad of $n records differ; status $want_status with --json," \
      "$cut_status with -f, $status read back"
    echo "  options: $(printf '%q ' "${args[@]}" --output-delimiter="$out")"
    echo "  read back with: $(printf '%q ' "${back[@]}")"
    sed 's/^/  stderr: /' "$tmp/stderr"
    diff <(cat -n "$tmp/want") <(cat -n "$tmp/got") | head -6 | sed 's/^/  /'
  fi
done

echo "round trip: $compared records in $groups groups, $differ differ"
passed=$((groups - failed))
if ((compared < least)); then
  echo "FAIL: only $compared records compared"
  failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
