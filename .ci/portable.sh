#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI: the portable path, which a compiler without GNU's extensions takes
# (STRESEP_SCAN=portable forces it). The whole suite built so with
# -pedantic-errors, by g++ and by clang++. Then the check that the routine's
# own code on that path holds no GNU extension: stresep.cpp preprocessed with
# the path forced, the lines that come from lib/libc/string/ kept (by the
# line markers), and those searched for attributes, builtins, vector types and
# pragmas. The one line of the exported names' alias is left out: it is the
# object format's business, not the routine's. The check is then run on
# copies of the sources with one extension put back in each, and must fail on
# every one. Installs what a fresh machine lacks.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
. .ci/lib.sh
need cmake ninja-build g++ clang libgtest-dev

for cc in gcc:g++ clang:clang++; do
  step "the whole suite on the portable path, -pedantic-errors, ${cc#*:}"
  dir=out/ci-portable-${cc#*:}
  cmake -S . -B "$dir" -G Ninja -DSTRESEP_SCAN=portable -DCMAKE_C_COMPILER="${cc%:*}" \
    -DCMAKE_CXX_COMPILER="${cc#*:}" -DCMAKE_C_FLAGS=-pedantic-errors \
    -DCMAKE_CXX_FLAGS=-pedantic-errors -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build "$dir" -j "$jobs" >"$dir.log" 2>&1 || { cat "$dir.log"; fail "the build, ${cc#*:}"; }
  out=$(ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error 2>&1) ||
    { echo "$out"; fail "the suite on the portable path, ${cc#*:}"; }
  grep 'tests passed' <<<"$out"
done

alias_line='    __attribute__((weak, alias("_stresep")));'
extensions='__attribute__|__builtin|vector_size|\[\[ *gnu::|_Pragma|#pragma'

# own_lines TREE: the lines of the routine's own code on the portable path,
# as "file: line", by the preprocessor's line markers.
own_lines() {
  (cd "$1" && g++ -std=c++20 -E -DSTRESEP_PORTABLE -Iinclude -Ilib/libc/string \
    lib/libc/string/stresep.cpp) |
    awk '/^# [0-9]+ "/ { file = $3; gsub(/"/, "", file); next }
         file ~ /^lib\/libc\/string\// && NF { print file ": " $0 }'
}
# extensions_in TREE: prints those of them that hold a GNU extension, but the
# alias line; fails if the routine has no line of its own (a wrong path would
# find nothing).
extensions_in() {
  local own
  own=$(own_lines "$1")
  grep -q 'next_token' <<<"$own" || { echo "no line of the routine's own in $1" >&2; return 2; }
  grep -vF "lib/libc/string/stresep.cpp: $alias_line" <<<"$own" | grep -E -- "$extensions" || true
}

step "no GNU extension in the routine's own code on the portable path"
found=$(extensions_in .)
[[ -z $found ]] || { echo "$found"; fail "GNU extensions on the portable path"; }
own=$(own_lines .)
echo "none in its $(wc -l <<<"$own") lines, from $(cut -d: -f1 <<<"$own" | sort -u | paste -sd' ' -)"
if grep -qF "lib/libc/string/stresep.cpp: $alias_line" <<<"$own"; then
  echo "left out: the alias line of the exported names, $alias_line"
fi

step "the check finds each kind of extension put back"
# FILE|TEXT|WITH: one edit of a copy each; every one must be found.
edits=(
  'scan/byte_loop.hpp|STRESEP_NOINLINE static char *find_in_table|[[gnu::noinline]] static char *find_in_table'
  'scan/byte_loop.hpp|    for (const char *d = delim;; ++d) {|#pragma GCC unroll 4
    for (const char *d = delim;; ++d) {'
  'stresep_core.hpp|STRESEP_RARELY(at_end)|__builtin_expect(at_end, 0)'
  'stresep_core.hpp|inline bool one_delimiter|typedef unsigned char Lanes __attribute__((vector_size(16)));
inline bool one_delimiter'
  'stresep_extensions.hpp|#define STRESEP_NOINLINE
|#define STRESEP_NOINLINE __attribute__((noinline))
'
  'stresep_extensions.hpp|#define STRESEP_ASSUME(x) static_cast<void>(0)|#define STRESEP_ASSUME(x) _Pragma("GCC diagnostic push")'
)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
for edit in "${edits[@]}"; do
  IFS='|' read -r -d '' file text with <<<"$edit" || true
  with=${with%$'\n'}
  rm -rf "$copy/tree" && mkdir -p "$copy/tree"
  cp -r include lib "$copy/tree/"
  target=$copy/tree/lib/libc/string/$file
  grep -qF -- "$text" "$target" || fail "the edit's text is no longer in $file: $text"
  TEXT=$text WITH=$with perl -0pi -e 's/\Q$ENV{TEXT}\E/$ENV{WITH}/' "$target"
  if found=$(extensions_in "$copy/tree") && [[ -n $found ]]; then
    echo "found, in $file: $(head -n1 <<<"$found" | cut -c1-100)"
  else
    fail "the check missed an extension put back in $file: $with"
  fi
done
echo
echo "portable path: the suite passes with -pedantic-errors; the routine's own code holds no GNU extension"
