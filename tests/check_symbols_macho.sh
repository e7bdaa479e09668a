#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Checks the symbols of the libraries built for macOS (Mach-O, where a C name
# gets a leading underscore: _stresep is __stresep):
#  - the static library defines exactly the globals __stresep and _stresep,
#    _stresep in a member of its own that defines nothing else and goes to
#    __stresep, so a program that defines stresep never pulls it;
#  - the routine's member needs no C++ runtime: only C library routines;
#  - the dylib exports exactly those two names;
#  - both are of the CPU asked for.
# Usage: check_symbols_macho.sh NM READOBJ STATIC_LIB DYLIB arm64|x86_64
set -euo pipefail
nm=$1 readobj=$2 static=$3 dylib=$4 arch=$5
status=0
fail() { echo "FAIL: $*"; status=1; }

# "MEMBER NAME" for each global the archive defines, and for each name a
# member leaves undefined.
defined=$("$nm" -A -g --defined-only "$static" | awk '{ n = split($1, p, ":"); print p[n - 1], $NF }')
undefined=$("$nm" -A -u "$static" | awk '{ n = split($1, p, ":"); print p[n - 1], $NF }')
[ "$(awk '{ print $2 }' <<<"$defined" | sort | paste -sd' ')" = "__stresep _stresep" ] ||
  fail "$(basename "$static") defines:"$'\n'"$defined"
routine=$(awk '$2 == "__stresep" { print $1 }' <<<"$defined")
name=$(awk '$2 == "_stresep" { print $1 }' <<<"$defined")
[ -n "$routine" ] && [ -n "$name" ] && [ "$routine" != "$name" ] ||
  fail "stresep is not in a member of its own: _stresep in '$routine', stresep in '$name'"
[ "$(awk -v m="$name" '$1 == m { print $2 }' <<<"$undefined" | paste -sd' ')" = __stresep ] ||
  fail "the member $name does not go to _stresep alone"
# memset of zeros becomes bzero on macOS; the stack protector's two names are
# the C library's too.
allowed=' _strcspn _strlen _strnlen _memchr _memmove _memset _memcpy _strchr _strpbrk _strspn _bzero ___bzero ___stack_chk_fail ___stack_chk_guard '
for sym in $(awk -v m="$routine" '$1 == m { print $2 }' <<<"$undefined"); do
  case "$allowed" in
  *" $sym "*) ;;
  *) fail "the routine's object needs $sym" ;;
  esac
done

exports=$("$nm" -g --defined-only "$dylib" | awk '{ print $NF }' | sort | paste -sd' ')
[ "$exports" = "__stresep _stresep" ] || fail "$(basename "$dylib") exports: $exports"

want=$([ "$arch" = arm64 ] && echo Arm64 || echo X86-64)
for f in "$static" "$dylib"; do
  "$readobj" --file-headers "$f" | grep -Eq "CpuType: $want " || fail "$(basename "$f") is not $arch"
done

[ $status = 0 ] && echo "symbols ($arch): the archive defines __stresep ($routine) and _stresep ($name); the dylib exports: $exports"
exit $status
