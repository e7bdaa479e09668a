#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI: macOS 13 on arm64 and x86_64, built and not run. There is no macOS SDK
# or ld64 here (cmake/toolchains/macos.cmake: the C headers are stand-ins,
# the C++ ones libc++'s). For each CPU:
#  - both libraries built by CMake with clang, warnings as errors;
#  - their symbols (tests/check_symbols_macho.sh);
#  - with lld's Mach-O linker, which archive members a program loads: one that
#    defines its own stresep loads only the routine's (and the same objects
#    linked directly clash, the control), one that calls stresep loads both,
#    one that calls _stresep only the routine's.
# Installs what a fresh machine lacks.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh
need cmake ninja-build clang llvm-14 lld-14 libc++-14-dev

for arch in arm64 x86_64; do
  start=$SECONDS dir=out/macos-$arch
  step "macOS $arch: libraries built warning-free, their symbols, the archive's members as linked"
  cmake --preset "macos-$arch" >/dev/null
  cmake --build --preset "macos-$arch" >/dev/null
  bash tests/check_symbols_macho.sh llvm-nm-14 llvm-readobj-14 "$dir/libstresep.a" \
    "$dir/libstresep.dylib" "$arch"

  work=$dir/link
  mkdir -p "$work"
  decl='char *stresep(char **, const char *, int); char *_stresep(char **, const char *, int);'
  printf '%s\n' "$decl" 'char *stresep(char **s, const char *d, int e) { (void)d; (void)e; return *s; }' \
    'int main(void) { char b[] = "a,b", *c = b; return stresep(&c, ",", 0) != _stresep(&c, ",", 0); }' \
    >"$work/own.c"
  for name in stresep _stresep; do
    printf '%s\n' "$decl" "int main(void) { char b[] = \"a,b\", *c = b; return $name(&c, \",\", 0) != b; }" \
      >"$work/call-$name.c"
  done
  cc=(clang --target="$arch-apple-macos13" -isysroot cmake/toolchains/macos-stand-in-sdk)
  # Prints the archive members that linking these objects with it loaded.
  members() {
    "${cc[@]}" -fuse-ld=lld -nostdlib -Wl,-undefined,dynamic_lookup -Wl,-why_load "$@" \
      "$dir/libstresep.a" -o "$work/a.out" | sed -n 's/.* forced load of .*(\(.*\))$/\1/p' |
      sort | paste -sd' '
  }
  for program in own call-stresep call-_stresep; do
    "${cc[@]}" -std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -c "$work/$program.c" -o "$work/$program.o"
  done
  objects=$dir/CMakeFiles
  if "${cc[@]}" -fuse-ld=lld -nostdlib -Wl,-undefined,dynamic_lookup "$work/own.o" \
    "$objects"/stresep_*object.dir/lib/libc/string/*.o -o "$work/a.out" 2>/dev/null; then
    fail "a program's own stresep and stresep_name.cpp's linked together: no clash to avoid"
  fi
  for check in "own stresep.cpp.o" "call-stresep stresep.cpp.o stresep_name.cpp.o" \
    "call-_stresep stresep.cpp.o"; do
    read -r program want <<<"$check"
    got=$(members "$work/$program.o")
    [ "$got" = "$want" ] || fail "$program loads '$got' from the archive, not '$want'"
    echo "$program: loads $got"
  done
  echo "macOS $arch: $((SECONDS - start)) s"
done
