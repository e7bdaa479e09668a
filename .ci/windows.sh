#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI: 64-bit Windows, cross-built with MinGW-w64 (warning-free) and run under
# wine (the mingw preset): the whole suite, with the guard pages on
# VirtualAlloc and VirtualProtect; the static library and the DLL, with C
# programs calling each name against each and a program that defines its own
# stresep against the static library; the DLL's exports and the archive's
# members (tests/check_symbols_pe.sh). Then what can be had of MSVC without
# it: CMake's MSVC branch, configured with clang-cl, and the DLL linked by
# lld-link, which reads stresep.def as MSVC's linker does. Arguments go to the
# configure step of the mingw preset. Installs what a fresh machine lacks.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
. .ci/lib.sh
need cmake ninja-build googletest g++-mingw-w64-x86-64-posix wine wine64 clang-tools-14 lld-14 llvm-14

dir=out/mingw
step "Windows x86_64 (MinGW-w64, wine): configure and build"
start=$SECONDS
cmake --preset mingw "$@" >/dev/null
# wine's prefix, made before the build: GoogleTest's discovery runs the test
# programs as they are linked, and the first run would make it.
WINEDEBUG=-all WINEPREFIX=$PWD/$dir/wineprefix wineboot --init >/dev/null 2>&1
WINEPREFIX=$PWD/$dir/wineprefix wineserver --wait
echo "wine prefix made in $((SECONDS - start)) s"
cmake --build --preset mingw -j "$jobs" >"$dir/build.log" 2>&1 || { cat "$dir/build.log"; fail "the build"; }
if grep -q 'warning:' "$dir/build.log"; then
  cat "$dir/build.log"
  fail "the build has warnings"
fi
echo "built warning-free in $((SECONDS - start)) s"

step "Windows x86_64: the suite under wine"
# One wineserver, and wine's services, for the whole suite: started by each
# test program in turn, one that starts while the last one's shut down can die
# unheard. The services are started here, so that they hold no test's output.
export WINEPREFIX=$PWD/$dir/wineprefix
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
WINEDEBUG=-all wine cmd /c exit </dev/null >/dev/null 2>&1
# Now and then wine fails to start a program (status 1 or none, not a word of
# its output; about 1 launch in 1,000 on 2 busy cores). The tests are
# deterministic, so a test that fails again on its second and third run fails
# the job; one that needed another run is named.
ctest --preset mingw -j "$jobs" --repeat until-pass:3 >"$dir/ctest.log" 2>&1 ||
  { cat "$dir/ctest.log"; fail "the suite under wine"; }
sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*\*\*\*Failed.*/run again after a failed run: \1/p' "$dir/ctest.log"
grep -E '^[0-9]+% tests passed|^Total Test time' "$dir/ctest.log"
ctest --preset mingw -R '^symbols$' -V | sed -n 's/^[0-9]*: symbols: /symbols: /p'
echo "Windows x86_64: $((SECONDS - start)) s"

step "MSVC's branch of the CMake files, configured with clang-cl (no Windows SDK here: nothing compiled)"
msvc=out/clang-cl
rm -rf "$msvc"
cmake -S . -B "$msvc" -G Ninja --toolchain cmake/toolchains/clang-cl.cmake -DSTRESEP_BUILD_TESTS=OFF \
  -DSTRESEP_BUILD_EXAMPLES=OFF -DSTRESEP_BUILD_TOOLS=OFF >/dev/null
outputs=$(ninja -C "$msvc" -t targets all | sed -n 's/^\([^:]*\.\(lib\|dll\)\):.*/\1/p' | sort | paste -sd' ')
[ "$outputs" = "stresep.dll stresep.lib stresep_static.lib" ] ||
  fail "with MSVC the libraries are: $outputs"
commands=$(ninja -C "$msvc" -t commands stresep.dll stresep_static.lib)
grep -q '/DEF:[^ ]*/cmake/stresep\.def' <<<"$commands" || fail "MSVC's DLL is linked without stresep.def"
gnu=$(grep -oE '(^| )-(W[a-z]|f[a-z]|Wl,)[^ ]*' <<<"$commands" | sort -u | paste -sd' ' || true)
[ -z "$gnu" ] || fail "GNU options on MSVC's command lines: $gnu"
echo "MSVC: $outputs; the DLL's exports from stresep.def; no GNU option;" \
  "the routine compiled with $(grep -oE '/(W4|EHs-c-|GR-) ' <<<"$commands" | tr -d ' ' | sort -u | paste -sd' ')"

step "the DLL as MSVC's linker makes it: lld-link with stresep.def, the routine's object from MinGW"
crt=/usr/x86_64-w64-mingw32/lib
lld-link-14 /nologo /dll /noentry /nodefaultlib /def:cmake/stresep.def /out:"$msvc/stresep.dll" \
  /implib:"$msvc/stresep.lib" "$dir/CMakeFiles/stresep_object.dir/lib/libc/string/stresep.cpp.obj" \
  "$crt/libmingwex.a" "$crt/libmsvcrt.a" "$crt/libkernel32.a"
bash tests/check_symbols_pe.sh x86_64-w64-mingw32-objdump x86_64-w64-mingw32-nm "$dir/libstresep.a" \
  "$msvc/stresep.dll"
imports=$(llvm-nm-14 "$msvc/stresep.lib" | awk '$2 == "T" { print $3 }' | sort | paste -sd' ')
[ "$imports" = "__imp__stresep __imp_stresep _stresep stresep" ] ||
  fail "lld-link's import library gives: $imports"
echo "lld-link's import library gives: $imports"
echo "Windows x86_64 and MSVC's part: $((SECONDS - start)) s"
