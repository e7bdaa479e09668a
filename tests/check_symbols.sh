#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Checks the symbols of the built libraries:
#  - both show _stresep as a global text symbol and stresep as a weak one;
#  - the shared library exports nothing else and needs only the C library;
#  - the routine's object needs no C++ runtime: what it leaves undefined is
#    only C library routines;
#  - the object is of the expected ELF class and byte order.
# Usage: check_symbols.sh NM OBJDUMP STATIC_LIB SHARED_LIB CLASS(32|64) ORDER(little|big)
set -euo pipefail
nm=$1 objdump=$2 static=$3 shared=$4 class=$5 order=$6
status=0
fail() { echo "FAIL: $*"; status=1; }

# "ADDRESS TYPE NAME" for each defined, external symbol.
defined() { "$nm" "$@" --defined-only --extern-only | awk 'NF == 3' | sort -k3; }

# Exactly the two names, at one address: one entry point.
for lib in "$static" "-D $shared"; do
  # shellcheck disable=SC2086
  syms=$(defined $lib)
  got=$(awk '{ print $2, $3 }' <<<"$syms")
  [ "$got" = $'T _stresep\nW stresep' ] || fail "$lib defines:"$'\n'"$got"
  [ "$(awk '{ print $1 }' <<<"$syms" | sort -u | wc -l)" = 1 ] ||
    fail "$lib: _stresep and stresep are at different addresses"
done

allowed=' strcspn strlen strnlen memchr memmove memset memcpy strchr strchrnul strpbrk strspn __stack_chk_fail __stack_chk_guard _GLOBAL_OFFSET_TABLE_ '
for sym in $("$nm" --undefined-only "$static" | awk '{ print $NF }' | grep -v ':$' || true); do
  case "$allowed" in
  *" $sym "*) ;;
  *) fail "the routine's object needs $sym" ;;
  esac
done

needed=$("$objdump" -p "$shared" | awk '$1 == "NEEDED" { print $2 }')
for lib in $needed; do
  case "$lib" in
  libc.so.*) ;;
  *) fail "the shared library needs $lib" ;;
  esac
done

# e_ident[EI_CLASS] is 1 for 32-bit, 2 for 64-bit; e_ident[EI_DATA] 1 for
# little-endian, 2 for big-endian.
ident=$(od -An -tu1 -j4 -N2 "$shared" | tr -s ' ')
want=" $([ "$class" = 32 ] && echo 1 || echo 2) $([ "$order" = big ] && echo 2 || echo 1)"
[ "$ident" = "$want" ] || fail "ELF class and byte order are$ident, expected$want"

[ $status = 0 ] && echo "symbols: T _stresep, W stresep; nothing else exported; C library only; ELF$class $order-endian"
exit $status
