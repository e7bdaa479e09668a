#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The shape-space benchmark: the routine of a lib/ tree against a baseline
# build of another commit's lib/, the plain definition and a byte loop
# (bench/shapes/shapes.cpp), over random shapes from a fixed seed, the space's
# edges and lines split whole. Each routine is compiled as a user's build
# would (-std=c++20 -O2 -fPIE, no CMake), renamed with objcopy and linked
# into one program with the driver. The program first checks that every
# routine gives the plain definition's results, then:
#   x86-64         times each shape, in several launches pinned to one core:
#                  the median launch and the worst;
#   ppc, aarch64   counts the instructions each shape costs under qemu-user,
#                  exactly (a TCG plugin, bench/shapes/count_plugin.c).
#
#   bench/shapes/run.sh [--arch x86-64|ppc|aarch64]... [--cxx CXX]
#                       [--lib DIR | --lib-rev REV] [--baseline REV|none] [--name NAME] [--quick]
#                       [--launches N] [--cpu N] [--ci] [--matrix]
#     --arch      the CPUs (repeatable; default all three)
#     --cxx       g++-11, g++-12, clang++-14 or clang++-19 (default g++-12);
#                 ppc and aarch64 take the GNU cross compiler of that version,
#                 or clang with --target and -static over the GNU toolchain
#     --lib       the lib/ tree under test (default this tree's); its headers
#                 from DIR/../include
#     --lib-rev   or the lib/ and include/ of a commit (e.g. a branch)
#     --baseline  the commit whose lib/ and include/ build the baseline
#                 (default e549a9a); none: no baseline
#     --name      the results' name: bench/results/shapes-NAME-ARCH-CXX.md
#                 (default today for this tree's lib/, else the name of the
#                 directory that holds DIR, or REV)
#     --quick     the small set of shapes; writes nothing
#     --launches  x86-64 launches (default 7), --cpu the core (default 10)
#     --matrix    each of the four compilers on each CPU, then their matrix
#                 (bench/shapes/matrix.py): bench/results/shapes-NAME-matrix.md
#     --ci        the check CI runs: ppc and aarch64, the small set, the
#                 routine and the byte loop only; fails when the routine
#                 costs more instructions than the byte loop on a shape,
#                 unless bench/shapes/floors.txt lists it and the routine
#                 costs no more than the count listed
#
# Prints the worst shapes: the highest ratios to the baseline and to the
# byte loop.
set -euo pipefail
start=$PWD
cd "$(dirname "$0")/../.."
top=$PWD
arches=() cxx=g++-12 lib=$top/lib lib_rev='' baseline=e549a9a name='' quick=false launches=7
cpu=10
ci=false matrix=false compilers=(g++-11 g++-12 clang++-14 clang++-19) pass=()
while (($#)); do
  # What a run of the matrix passes on to each compiler's run.
  case $1 in
  --arch | --cxx | --name | --matrix | --lib) ;;
  --lib-rev | --baseline | --launches | --cpu) pass+=("$1" "${2-}") ;;
  *) pass+=("$1") ;;
  esac
  case $1 in
  --arch) arches+=("${2:?--arch needs a value}") && shift ;;
  --cxx) cxx=${2:?--cxx needs a value} && shift ;;
  --lib) lib=$(cd "$start" && realpath "${2:?--lib needs a value}") && pass+=(--lib "$lib") && shift ;;
  --lib-rev) lib_rev=${2:?--lib-rev needs a value} && shift ;;
  --baseline) baseline=${2:?--baseline needs a value} && shift ;;
  --name) name=${2:?--name needs a value} && shift ;;
  --quick) quick=true ;;
  --launches) launches=${2:?--launches needs a value} && shift ;;
  --cpu) cpu=${2:?--cpu needs a value} && shift ;;
  --ci) ci=true quick=true baseline=none arches=(ppc aarch64) ;;
  --matrix) matrix=true ;;
  *) sed -n '/^#   bench/,/^# byte loop/p' "$0" >&2 && exit 2 ;;
  esac
  shift
done
((${#arches[@]})) || arches=(x86-64 ppc aarch64)
out=$top/out/shapes
mkdir -p "$out"

# extract REV DIR: REV's lib/ and include/ in DIR, once.
extract() {
  [[ -d $2 ]] && return
  rm -rf "$2.tmp" && mkdir -p "$2.tmp"
  git archive "$1" lib include | tar -x -C "$2.tmp"
  mv "$2.tmp" "$2"
}
# describe DIR: which tree a lib/ directory is, for the tables.
describe() {
  local top rev last
  top=$(git -C "$1" rev-parse --show-toplevel 2>/dev/null) || { echo "$1" && return; }
  rev=$(git -C "$1" rev-parse --short HEAD)
  last=$(git -C "$1" log -1 --format=%h -- .)
  echo -n "the lib/ of the work tree $(basename "$top") ($(git -C "$1" rev-parse --abbrev-ref HEAD)"
  echo -n " at $rev; lib/ last changed in $last"
  git -C "$1" diff --quiet HEAD -- . || echo -n ", with uncommitted changes"
  echo ")"
}
if [[ -n $lib_rev ]]; then
  r=$(git rev-parse --short "$lib_rev^{commit}")
  extract "$r" "$out/tree-$r"
  lib=$out/tree-$r/lib lib_name="the lib/ of $lib_rev at $r"
  [[ -n $name ]] || name=${lib_rev//\//-}
else
  lib_name=$(describe "$lib")
  # This tree's lib/ is today's; another's takes the name of its work tree.
  [[ -n $name ]] || { [[ $lib == "$top/lib" ]] && name=today || name=$(basename "$(dirname "$lib")"); }
fi
include=$lib/../include
[[ -f $include/stresep.h ]] || include=$top/include
[[ -f $lib/libc/string/stresep.cpp ]] || { echo "no lib/libc/string/stresep.cpp in $lib" >&2 && exit 2; }

sets=(lib)
if [[ $baseline != none ]]; then
  rev=$(git rev-parse --short "$baseline^{commit}")
  base=$out/tree-$rev
  extract "$rev" "$base"
  sets+=(base)
fi
q=()
$quick && q=(quick)

# The plugin that counts, built for the host.
plugin=$out/count_plugin.so
cc -O2 -shared -fPIC -Wall -Wextra bench/shapes/count_plugin.c -o "$plugin"

# compiler ARCH: the compiler command for ARCH with $cxx in $c, and its
# target's triple, objcopy and nm.
compiler() {
  triple='' objcopy=objcopy nm=nm
  case $1 in
  x86-64) c=("$cxx") ;;
  ppc) triple=powerpc-linux-gnu ;;
  aarch64) triple=aarch64-linux-gnu ;;
  *) echo "unknown arch $arch: x86-64, ppc or aarch64" >&2 && exit 2 ;;
  esac
  if [[ -n $triple ]]; then
    case $cxx in
    clang*) c=("$cxx" "--target=$triple") ;;
    g++*) c=("$triple-$cxx") ;;
    *) echo "unknown compiler $cxx" >&2 && exit 2 ;;
    esac
    objcopy=$triple-objcopy nm=$triple-nm
  fi
}

# build ARCH: the program for ARCH with $cxx, in $dir; sets $prog, $run and
# $mark, the address of shapes_boundary.
build() {
  local arch=$1 s src inc
  compiler "$arch"
  command -v "${c[0]}" >/dev/null || { echo "no ${c[0]} here" >&2 && exit 1; }
  dir=$out/$arch-$cxx-$(echo "$lib $baseline" | md5sum | cut -c1-8)
  rm -f "$dir"/*.o
  mkdir -p "$dir"
  local objs=() parts f
  for s in "${sets[@]}"; do
    if [[ $s == lib ]]; then
      src=$lib inc=$include
    else
      src=$base/lib inc=$base/include
    fi
    # Each source of the routine; several are linked into one object, whose
    # names but the routine's are made local.
    parts=()
    for f in "$src"/libc/string/*.cpp; do
      "${c[@]}" -std=c++20 -O2 -fPIE -I "$inc" -c "$f" -o "$dir/$s-$(basename "$f" .cpp).o"
      parts+=("$dir/$s-$(basename "$f" .cpp).o")
    done
    "${c[@]}" -r -nostdlib "${parts[@]}" -o "$dir/$s.o"
    "$objcopy" --keep-global-symbol=_stresep --keep-global-symbol=stresep "$dir/$s.o"
    # The routine must define these two names only: any other would be merged
    # with the other build's.
    [[ $("$nm" -g --defined-only "$dir/$s.o" | awk '{ print $3 }' | sort | xargs) == "_stresep stresep" ]] ||
      { echo "$src: its object defines more than _stresep and stresep" >&2 && exit 1; }
    "$objcopy" --redefine-sym "_stresep=shapes_$s" -N stresep "$dir/$s.o"
    objs+=("$dir/$s.o")
  done
  local link=(-fPIE -pie)
  [[ -z $triple ]] || link=(-static)
  "${c[@]}" -std=c++20 -O2 -Wall -Wextra -Wpedantic -I tests -I bench \
    "-DSHAPES_BASELINE=$([[ $baseline == none ]] && echo 0 || echo 1)" \
    bench/shapes/shapes.cpp "${objs[@]}" -o "$dir/shapes" "${link[@]}" \
    2> >(grep -v 'LOAD segment with RWX' >&2)
  prog=$dir/shapes
  run=()
  [[ -z $triple ]] || run=("qemu-$arch" -L "/usr/$triple")
  mark=0x$("$nm" "$prog" | awk '$3 == "shapes_boundary" { print $1 }')
}

# The compilers' versions, for the tables.
version() { "$@" --version | head -n1; }

status=0
if $matrix; then
  # Each compiler on each CPU it has here (Debian 12 has no g++-11 for
  # PowerPC), then the matrix.
  for cxx in "${compilers[@]}"; do
    for arch in "${arches[@]}"; do
      compiler "$arch"
      if command -v "${c[0]}" >/dev/null; then
        "$0" "${pass[@]}" --arch "$arch" --cxx "$cxx" --name "$name" || status=1
      else
        echo "== $arch, $cxx: skipped, no ${c[0]} here"
      fi
    done
  done
  $quick || python3 bench/shapes/matrix.py "$name" --out "bench/results/shapes-$name-matrix.md"
  exit "$status"
fi

for arch in "${arches[@]}"; do
  build "$arch"
  echo "== $arch, $cxx: $lib_name against ${baseline}"
  "${run[@]}" "$prog" check "${q[@]}"
  repro="bench/shapes/run.sh --arch $arch --cxx $cxx"
  if [[ -n $lib_rev ]]; then
    repro+=" --lib-rev $lib_rev"
  elif [[ $lib != "$top/lib" ]]; then
    repro+=" --lib $lib"
  fi
  [[ $baseline == e549a9a ]] || repro+=" --baseline $baseline"
  repro+=" --name $name"
  args=(--arch "$arch" --cxx "$cxx" --lib "$lib_name" --baseline "$baseline" --command "$repro")
  $quick || args+=(--out "bench/results/shapes-$name-$arch-$cxx.md")
  if [[ $arch == x86-64 ]]; then
    pin=()
    command -v taskset >/dev/null && taskset -c "$cpu" true 2>/dev/null && pin=(taskset -c "$cpu")
    files=()
    for ((i = 1; i <= launches; ++i)); do
      "${pin[@]}" "$prog" time "${q[@]}" >"$dir/time-$i.tsv"
      files+=("$dir/time-$i.tsv")
    done
    python3 bench/shapes/table.py time "${args[@]}" --compiler "$(version "$cxx")" \
      --pinned "${pin[*]:-not pinned}" "${files[@]}" || status=1
  else
    routines=lib,base,plain,loop
    [[ $baseline != none ]] || routines=lib,plain,loop
    $ci && routines=lib,loop
    "${run[@]}" -plugin "$plugin,mark=$mark,out=$dir/notes" "$prog" count "${q[@]}" "$routines" \
      >"$dir/order"
    $ci && args+=(--floors bench/shapes/floors.txt)
    python3 bench/shapes/table.py count "${args[@]}" --compiler "$(version "${c[@]}")" \
      --qemu "$(version "${run[0]}")" "$dir/order" "$dir/notes" || status=1
  fi
done
exit "$status"
