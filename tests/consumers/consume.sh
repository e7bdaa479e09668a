#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Uses an installed stresep as its users would, and prints what each consumer
# printed:
#  - stresep.h from every C standard (C89 up) and every C++ one (C++98 up),
#    pedantic and warning-free; stresep.hpp stops below C++20 with its #error;
#  - a C program built with cc and pkg-config, and the same file as C++98;
#  - a C++ program through find_package, at the compiler's default standard,
#    with the shared and the static library;
#  - a C-only CMake project through find_package, which must get no C++ flag.
# Usage: consume.sh [PREFIX]   (no PREFIX: the copy installed on the system)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake_args=()
if (($#)); then
  prefix=$(cd "$1" && pwd)
  pcdir=$(dirname "$(find "$prefix" -name stresep.pc)")
  export PKG_CONFIG_PATH=$pcdir LD_LIBRARY_PATH=${pcdir%/pkgconfig}
  cmake_args+=(-DCMAKE_PREFIX_PATH="$prefix")
fi
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
strict=(-Wall -Wextra -Wpedantic -Werror)
read -ra cflags <<<"$(pkg-config --cflags stresep)"
read -ra libs <<<"$(pkg-config --libs stresep)"
pcfile=$(pkg-config --variable=pcfiledir stresep)/stresep.pc
echo "$pcfile: $(grep -E '^(prefix|libdir|includedir)=' "$pcfile" | tr '\n' ' ')"
echo "pkg-config --cflags --libs stresep: $(pkg-config --cflags --libs stresep)"

checked=()
for std in c89 c99 c11 c17; do
  cc -std="$std" "${strict[@]}" "${cflags[@]}" -fsyntax-only "$here/c-pkgconfig/main.c" ||
    fail "stresep.h from $std"
  checked+=("$std")
done
for std in c++98 c++11 c++14 c++17 c++20; do
  c++ -std="$std" "${strict[@]}" "${cflags[@]}" -fsyntax-only -x c++ "$here/c-pkgconfig/main.c" ||
    fail "stresep.h from $std"
  checked+=("$std")
done
echo "stresep.h: clean from ${checked[*]}"
hpp='#include <stresep.hpp>'
c++ -std=c++20 "${strict[@]}" "${cflags[@]}" -fsyntax-only -x c++ - <<<"$hpp" ||
  fail "stresep.hpp from c++20"
for compile in "c++ -std=c++17 -x c++" "cc -std=c17 -x c"; do
  # shellcheck disable=SC2086
  if $compile "${cflags[@]}" -fsyntax-only - <<<"$hpp" 2>"$work/err"; then
    fail "stresep.hpp compiled with $compile"
  fi
  grep -q 'error: #error "stresep.hpp needs C++20' "$work/err" ||
    fail "stresep.hpp with $compile: no clear error first:"$'\n'"$(head -n 5 "$work/err")"
done
echo "stresep.hpp: clean from c++20; below it, and from C, stops with: $(grep -o -m 1 '#error .*' "$work/err")"

echo "--- C consumer: cc -std=c89 -pedantic, with pkg-config"
cc -std=c89 "${strict[@]}" "${cflags[@]}" "$here/c-pkgconfig/main.c" -o "$work/c89" "${libs[@]}"
"$work/c89"
ldd "$work/c89" | grep -o 'libstresep[^ ]* => [^ ]*' || fail "the C consumer is not linked with libstresep"
echo "--- the same file as C++98: c++ -std=c++98 -pedantic, with pkg-config"
c++ -std=c++98 "${strict[@]}" "${cflags[@]}" -x c++ "$here/c-pkgconfig/main.c" -o "$work/cxx98" \
  "${libs[@]}"
"$work/cxx98"

echo "--- C++ consumer: find_package, no standard set (the compiler's default:" \
  "$(c++ -dM -E -x c++ /dev/null | awk '$2 == "__cplusplus" { print $2, $3 }'))"
cmake -S "$here/cxx-cmake" -B "$work/cxx" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "${cmake_args[@]}" \
  >/dev/null
cmake --build "$work/cxx" >/dev/null
echo "standard flag from the stresep targets: $(grep -o -- '-std=[^ "]*' "$work/cxx/compile_commands.json" |
  sort -u | tr '\n' ' ')"
printf 'shared: '
"$work/cxx/consumer"
printf 'static: '
"$work/cxx/consumer_static"

echo "--- C consumer: find_package in a C-only project"
cmake -S "$here/c-cmake" -B "$work/c" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "${cmake_args[@]}" >/dev/null
cmake --build "$work/c" >/dev/null
! grep -E -- '-std=(c|gnu)\+\+|std=.*\+\+' "$work/c/compile_commands.json" ||
  fail "the C project got a C++ flag"
if grep -rqE 'lstdc\+\+|CMAKE_CXX' "$work/c/CMakeFiles/c_consumer.dir/link.txt"; then
  fail "the C project links as C++"
fi
echo "compile flags: $(grep -o -- '-std=[^ "]*' "$work/c/compile_commands.json" | sort -u | tr '\n' ' ')"
printf 'shared: '
"$work/c/c_consumer"
printf 'static: '
"$work/c/c_consumer_static"
echo "consumers: ok"
