#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Checks the symbols of the built libraries:
#  - both give a program _stresep, a global function, and stresep, a weak one
#    at the same address, and nothing else to link against;
#  - the shared library needs only the C library (libc.so.N, or musl's libc.so);
#  - the routine's object needs no C++ runtime: what it leaves undefined is
#    only C library routines;
#  - the object is of the expected ELF class and byte order.
# Usage: check_symbols.sh READELF STATIC_LIB SHARED_LIB CLASS(32|64) ORDER(little|big)
set -euo pipefail
readelf=$1 static=$2 shared=$3 class=$4 order=$5
status=0
fail() { echo "FAIL: $*"; status=1; }

# "VALUE TYPE BIND NAME" for each symbol that a program can link against:
# defined, global or weak, of default or protected visibility. A hidden global
# stays inside what it is linked into, such as the __x86.get_pc_thunk.*
# helpers that i686 code carries in every position-independent object.
exported() {
  "$readelf" -W "$@" | awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" &&
    ($5 == "GLOBAL" || $5 == "WEAK" || $5 == "UNIQUE") && ($6 == "DEFAULT" || $6 == "PROTECTED") {
      sub(/@.*/, "", $8); print $2, $4, $5, $8 }' | sort -k4
}

# Exactly the two names, at one address: one entry point.
for lib in "--syms $static" "--dyn-syms $shared"; do
  # shellcheck disable=SC2086
  syms=$(exported $lib)
  got=$(awk '{ print $2, $3, $4 }' <<<"$syms")
  [ "$got" = $'FUNC GLOBAL _stresep\nFUNC WEAK stresep' ] || fail "${lib#* } exports:"$'\n'"$got"
  [ "$(awk '{ print $1 }' <<<"$syms" | sort -u | wc -l)" = 1 ] ||
    fail "${lib#* }: _stresep and stresep are at different addresses"
done

allowed=' strcspn strlen strnlen memchr memmove memset memcpy strchr strchrnul strpbrk strspn __stack_chk_fail __stack_chk_guard _GLOBAL_OFFSET_TABLE_ '
for sym in $("$readelf" -W --syms "$static" | awk '$1 ~ /^[0-9]+:$/ && $7 == "UND" && NF >= 8 { print $8 }'); do
  case "$allowed" in
  *" $sym "*) ;;
  *) fail "the routine's object needs $sym" ;;
  esac
done

needed=$("$readelf" -d "$shared" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
for lib in $needed; do
  case "$lib" in
  libc.so | libc.so.*) ;;
  *) fail "the shared library needs $lib" ;;
  esac
done

# e_ident[EI_CLASS] is 1 for 32-bit, 2 for 64-bit; e_ident[EI_DATA] 1 for
# little-endian, 2 for big-endian.
ident=$(od -An -tu1 -j4 -N2 "$shared" | tr -s ' ')
want=" $([ "$class" = 32 ] && echo 1 || echo 2) $([ "$order" = big ] && echo 2 || echo 1)"
[ "$ident" = "$want" ] || fail "ELF class and byte order are$ident, expected$want"

[ $status = 0 ] && echo "symbols: _stresep global, stresep weak, nothing else exported; needs: ${needed:-nothing}; C library only; ELF$class $order-endian"
exit $status
