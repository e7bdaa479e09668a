#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Checks the symbols of the libraries built for Windows (PE/COFF):
#  - the DLL exports exactly _stresep and stresep, at one address (RVA): one
#    entry point under two names;
#  - the DLL imports only from Windows' own DLLs: no compiler runtime;
#  - the static library defines exactly the globals _stresep and stresep,
#    stresep in a member of its own that defines nothing else and goes to
#    _stresep, so a program that defines stresep never pulls it;
#  - the routine's member needs no C++ runtime: only C library routines;
#  - both are 64-bit x86 (pe-x86-64, pei-x86-64);
#  - each program given imports its one name from the DLL.
# Usage: check_symbols_pe.sh OBJDUMP NM STATIC_LIB DLL [PROGRAM NAME]...
set -euo pipefail
objdump=$1 nm=$2 static=$3 dll=$4
shift 4
status=0
fail() { echo "FAIL: $*"; status=1; }
dll_name=$(basename "$dll")

# The export table: "RVA NAME" for each export. objdump -p lists the address
# table ("[ i] +base[ o] RVA Export RVA") and then the names by index
# ("[ i] NAME").
exports=$("$objdump" -p "$dll" | awk '
  /^Export Address Table -- Ordinal Base/ { table = 1; next }
  /^\[Ordinal\/Name Pointer\] Table/ { table = 0; names = 1; next }
  /^$/ { table = 0; names = 0 }
  table && /Export RVA/ { i = $2; sub(/\]/, "", i); rva[i + 0] = $(NF - 2) }
  names && /^\t\[/ { i = $2; sub(/\]/, "", i); print rva[i + 0], $3 }' | sort -k2)
[ "$(awk '{ print $2 }' <<<"$exports" | paste -sd' ')" = "_stresep stresep" ] ||
  fail "$dll_name exports:"$'\n'"$exports"
[ "$(awk '{ print $1 }' <<<"$exports" | sort -u | wc -l)" = 1 ] ||
  fail "$dll_name: _stresep and stresep are at different addresses:"$'\n'"$exports"

imports=$("$objdump" -p "$dll" | sed -n 's/^\tDLL Name: //p' | sort -u)
for lib in $imports; do
  case "${lib,,}" in
  kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ;;
  *) fail "$dll_name imports from $lib" ;;
  esac
done

# "MEMBER TYPE NAME" for each global the archive defines, and "MEMBER NAME" for
# each name a member leaves undefined.
defined=$("$nm" -A -g --defined-only "$static" | awk '{ n = split($1, p, ":"); print p[n - 1], $(NF - 1), $NF }')
undefined=$("$nm" -A -u "$static" | awk '{ n = split($1, p, ":"); print p[n - 1], $NF }')
[ "$(awk '{ print $3 }' <<<"$defined" | sort | paste -sd' ')" = "_stresep stresep" ] ||
  fail "$(basename "$static") defines:"$'\n'"$defined"
routine=$(awk '$3 == "_stresep" { print $1 }' <<<"$defined")
name=$(awk '$3 == "stresep" { print $1 }' <<<"$defined")
[ -n "$routine" ] && [ -n "$name" ] && [ "$routine" != "$name" ] ||
  fail "stresep is not in a member of its own: _stresep in '$routine', stresep in '$name'"
[ "$(awk -v m="$name" '$1 == m { print $2 }' <<<"$undefined" | paste -sd' ')" = _stresep ] ||
  fail "the member $name does not go to _stresep alone"
allowed=' strcspn strlen strnlen memchr memmove memset memcpy strchr strpbrk strspn '
for sym in $(awk -v m="$routine" '$1 == m { print $2 }' <<<"$undefined"); do
  case "$allowed" in
  *" $sym "*) ;;
  *) fail "the routine's object needs $sym" ;;
  esac
done

for f in "$static" "$dll"; do
  "$objdump" -f "$f" | grep -Eq 'file format pei?-x86-64' || fail "$(basename "$f") is not x86-64 PE"
done

programs=$(($# / 2))
while (($#)); do
  program=$1 want=$2
  shift 2
  got=$("$objdump" -p "$program" | awk -v dll="$dll_name" '
    /^\tDLL Name: / { from = ($3 == dll) }
    from && /^\t[ \t]*[0-9a-f]+[ \t]+[0-9]+[ \t]+[_A-Za-z]/ { print $NF }' | paste -sd' ')
  [ "$got" = "$want" ] || fail "$(basename "$program") imports '$got' from $dll_name, not $want"
done

[ $status = 0 ] && echo "symbols: the DLL exports _stresep and stresep at RVA $(awk 'NR == 1 { print $1 }' <<<"$exports"); imports: $(paste -sd' ' <<<"$imports"); the archive defines _stresep ($routine) and stresep ($name); $programs programs import their name"
exit $status
