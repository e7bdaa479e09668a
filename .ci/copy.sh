#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# CI: the routine copied into another project's build, with no CMake.
#  1. The recipes of doc/porting.md ("Copying the routine into your own build"), as
#     written: each block marked `sh recipe=NAME` runs in an empty directory
#     that holds only the files its "# needs:" line names, with tests/c_cases.c
#     as the program app.c; then what it built is checked. ELF (with g++ and
#     gcc, then clang++ and clang as c++ and cc): the symbols, c_cases
#     linked both ways and weak_alias, run; the portable path: the archive's
#     symbols, c_cases and weak_alias, run. MinGW-w64: the
#     DLL's exports and imports, the archive's members, the programs run
#     under wine. Cortex-M3: c_cases and weak_alias run under qemu-system-arm
#     with semihosting. macOS, arm64 and x86_64: compiled only, the archive's
#     symbols checked.
#  2. No C++ runtime, whatever the flags: stresep.cpp built by each compiler
#     against each C library (glibc, musl, newlib, picolibc, MinGW's, the
#     macOS stand-in), exceptions on and off, at -O0, -O2 and -Os. The object
#     needs nothing that the C library or libgcc does not define; where there
#     are shared libraries, one made from it with the C compiler links into a
#     C program (c_cases), which runs (on Linux) or links (MinGW).
#  3. The signedness of plain char on each platform the documents name.
# Installs what a fresh machine lacks. JOBS sets the parallelism of part 2.
set -euo pipefail
cd "$(dirname "$0")/.."
. .ci/lib.sh
export LC_ALL=C # one order of names for sort and comm
need g++ clang g++-11 clang-13 libc++-14-dev libc++abi-14-dev llvm-14 musl-tools musl-dev \
  gcc-arm-none-eabi libstdc++-arm-none-eabi-newlib picolibc-arm-none-eabi libnewlib-arm-none-eabi \
  qemu-system-arm g++-mingw-w64-x86-64-posix wine wine64
jobs=${JOBS:-$(nproc)}
top=$PWD
work=$top/out/ci-copy
mkdir -p "$work"

# newest TOOL: TOOL if it is on PATH, or else the newest TOOL-N.
newest() {
  command -v "$1" >/dev/null && { echo "$1"; return; }
  compgen -c "$1-" | grep -E "^$1-[0-9]+$" | sort -t- -k3 -n | tail -n 1 | grep . ||
    fail "no $1 and no $1-N on PATH"
}
llvm_nm=$(newest llvm-nm)
llvm_ar=$(newest llvm-ar)
llvm_readobj=$(newest llvm-readobj)

# passed NAME LOG: prints c_cases' line of results in LOG, and fails unless it
# is there with none failed.
passed() {
  local line
  line=$(tr -d '\r' <"$2" | grep -E '^c_cases: [0-9]+ passed, 0 failed$') ||
    { cat "$2"; fail "$1: c_cases did not pass"; }
  echo "$1: $line"
}

# recipe NAME: the block of doc/porting.md marked recipe=NAME.
recipe() {
  awk -v fence="\`\`\`sh recipe=$1" '$0 == fence { on = 1; next } on && /^```/ { exit } on' doc/porting.md
}

# run_recipe NAME DIR [VAR=VALUE...]: runs the recipe in DIR, a copy of the
# files it needs made afresh, with each command shown as it runs.
run_recipe() {
  local name=$1 dir=$2 text needs file
  shift 2
  text=$(recipe "$name")
  [ -n "$text" ] || fail "doc/porting.md has no recipe=$name"
  needs=$(sed -n 's/^# needs: //p' <<<"$text")
  [ -n "$needs" ] || fail "recipe=$name names no files (# needs:)"
  rm -rf "$dir"
  mkdir -p "$dir"
  for file in $needs; do
    [ -e "$file" ] || fail "recipe=$name needs $file, which is not in the tree"
    cp -r --parents "${file%/}" "$dir/"
  done
  cp tests/c_cases.c "$dir/app.c"
  (cd "$dir" && env "$@" PS4='+ ' bash -euo pipefail -x -c "$text") 2>&1 | sed "s/^/[$name] /"
  return "${PIPESTATUS[0]}"
}

# shims DIR CXX CC: DIR holds c++ and cc, which run CXX and CC.
shims() {
  mkdir -p "$1"
  ln -sf "$(command -v "$2")" "$1/c++"
  ln -sf "$(command -v "$3")" "$1/cc"
}

step "the recipes of doc/porting.md: ELF, with g++ and with clang++"
for pair in g++:gcc clang++:clang; do
  start=$SECONDS cxx=${pair%:*} cc=${pair#*:}
  shims "$work/bin-$cxx" "$cxx" "$cc"
  dir=$work/elf-$cxx
  PATH=$work/bin-$cxx:$PATH run_recipe elf "$dir"
  bash tests/check_symbols.sh readelf "$dir/libstresep.a" "$dir/libstresep.so.1" 64 little
  needed=$(readelf -d "$dir/libstresep.so.1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | paste -sd' ')
  [ "$needed" = libc.so.6 ] || fail "elf, $cxx: libstresep.so.1 needs $needed"
  for program in app-static app-shared; do
    "$dir/$program" >"$dir/$program.log" 2>&1 || { cat "$dir/$program.log"; fail "$program, $cxx"; }
    passed "$program, $cxx" "$dir/$program.log"
  done
  "$cc" -O2 -I"$dir/include" tests/weak_alias.c "$dir/libstresep.a" -o "$dir/weak_alias"
  "$dir/weak_alias"
  echo "elf, $cxx: the shared library needs $needed only; $((SECONDS - start)) s"
done

step "the recipes of doc/porting.md: the portable path, with g++ and with clang++"
for cxx in g++ clang++; do
  dir=$work/portable-$cxx
  PATH=$work/bin-$cxx:$PATH run_recipe portable "$dir"
  "$dir/app-static" >"$dir/app-static.log" 2>&1 || { cat "$dir/app-static.log"; fail "portable, $cxx"; }
  passed "app-static, portable, $cxx" "$dir/app-static.log"
  syms=$(nm -g --defined-only "$dir/libstresep.a" | awk 'NF == 3 { print $2, $3 }' | sort | paste -sd' ')
  [ "$syms" = "T _stresep W stresep" ] || fail "portable, $cxx: libstresep.a defines $syms"
  "$work/bin-$cxx/cc" -O2 -I"$dir/include" tests/weak_alias.c "$dir/libstresep.a" -o "$dir/weak_alias"
  "$dir/weak_alias"
  # The macro took the other path: the code differs from the ELF recipe's.
  for o in "$dir/stresep.o" "$work/elf-$cxx/stresep.o"; do
    objcopy -O binary --only-section=.text "$o" "$o.text"
  done
  ! cmp -s "$dir/stresep.o.text" "$work/elf-$cxx/stresep.o.text" ||
    fail "portable, $cxx: the same code as without STRESEP_PORTABLE"
  echo "portable, $cxx: its code differs from the default path's"
done

step "the recipes of doc/porting.md: MinGW-w64, run under wine"
start=$SECONDS
dir=$work/mingw
run_recipe mingw "$dir"
bash tests/check_symbols_pe.sh x86_64-w64-mingw32-objdump x86_64-w64-mingw32-nm "$dir/libstresep.a" \
  "$dir/stresep.dll"
x86_64-w64-mingw32-gcc -O2 -I"$dir/include" tests/weak_alias.c "$dir/libstresep.a" -o "$dir/weak_alias.exe"
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all
[ -d "$WINEPREFIX" ] || { wineboot --init >/dev/null 2>&1 && wineserver --wait; }
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
for program in app-static app-shared weak_alias; do
  (cd "$dir" && wine "./$program.exe" </dev/null >"$program.log" 2>&1) ||
    { cat "$dir/$program.log"; fail "$program.exe under wine"; }
  if [ "$program" = weak_alias ]; then
    tr -d '\r' <"$dir/$program.log"
  else
    passed "$program.exe" "$dir/$program.log"
  fi
done
echo "mingw: $((SECONDS - start)) s"

step "the recipes of doc/porting.md: Cortex-M3 with picolibc, run under qemu-system-arm"
start=$SECONDS
dir=$work/cortex-m3
run_recipe cortex-m3 "$dir"
# As .ci/baremetal.sh links and runs them: code at 0, data at 0x20000000,
# semihosting for the output and the exit status.
# shellcheck disable=SC2054 # the commas are the linker's
picolibc=(--specs=picolibc.specs --oslib=semihost --crt0=semihost -mcpu=cortex-m3 -mthumb
  -Wl,--defsym=__flash=0,--defsym=__flash_size=0x400000,--defsym=__ram=0x20000000,--defsym=__ram_size=0x400000)
for program in c_cases weak_alias; do
  arm-none-eabi-gcc "${picolibc[@]}" -O2 -I"$dir/include" "tests/$program.c" "$dir/libstresep.a" \
    -o "$dir/$program.elf"
  timeout 300 qemu-system-arm -M mps2-an385 -nographic -monitor none \
    -semihosting-config enable=on,target=native -kernel "$dir/$program.elf" >"$dir/$program.log" 2>&1 ||
    { cat "$dir/$program.log"; fail "$program.elf under qemu-system-arm"; }
done
passed c_cases.elf "$dir/c_cases.log"
grep -q 'the guard pages are regions of the MPU' "$dir/c_cases.log" || fail "c_cases: no guard pages"
cat "$dir/weak_alias.log"
echo "cortex-m3: $((SECONDS - start)) s"

step "the recipes of doc/porting.md: macOS, compiled only"
for arch in arm64 x86_64; do
  dir=$work/macos-$arch
  run_recipe macos "$dir" SDK="$top/cmake/toolchains/macos-stand-in-sdk" AR="$llvm_ar" ARCH="$arch"
  # Mach-O names carry a leading underscore: _stresep is __stresep.
  defined=$("$llvm_nm" -A -g --defined-only "$dir/libstresep.a" | awk '{ n = split($1, p, ":"); print p[n - 1], $NF }' | sort -k2 | paste -sd' ')
  [ "$defined" = "stresep.o __stresep stresep_name.o _stresep" ] || fail "macos-$arch: defined: $defined"
  name_needs=$("$llvm_nm" -u "$dir/stresep_name.o" | awk '{ print $NF }' | paste -sd' ')
  [ "$name_needs" = __stresep ] || fail "macos-$arch: stresep_name.o needs $name_needs"
  needs=$("$llvm_nm" -u "$dir/stresep.o" | awk '{ print $NF }' | sort | paste -sd' ')
  for sym in $needs; do
    [[ $sym =~ ^_(str[a-z]+|mem[a-z]+|_*bzero|__stack_chk_(fail|guard))$ ]] || fail "macos-$arch: stresep.o needs $sym"
  done
  format=$("$llvm_readobj" --file-headers "$dir/stresep.o" | sed -n 's/^Format: //p')
  [ "$format" = "Mach-O ${arch/x86_64/64-bit x86-64}" ] || fail "macos-$arch: stresep.o is $format"
  echo "macos-$arch: $format; stresep.o defines __stresep and needs $needs;" \
    "stresep_name.o defines _stresep and needs __stresep"
done

step "no C++ runtime: each compiler and C library, exceptions on and off, -O0, -O2, -Os"
start=$SECONDS
# C++ against musl's C headers, as cmake/toolchains/x86_64-linux-musl.cmake
# builds it: libstdc++'s headers, then musl's, then the compiler's own.
cxx_dirs=$(g++ -xc++ -E -v /dev/null 2>&1 | sed -n '/search starts here:/,/End of search/p' |
  grep -o '[^ ]*/c++/[^ ]*' | sed 's/^/-isystem /' | paste -sd' ')
musl_with() {
  echo "-nostdinc $cxx_dirs -isystem /usr/include/x86_64-linux-musl -isystem $1/include" \
    "-include cmake/toolchains/musl-no-glibc.h -DSTRESEP_LIBC_MUSL"
}
m3=(-mcpu=cortex-m3 -mthumb)
picolibc_libc=/usr/lib/picolibc/arm-none-eabi/lib/thumb/v7-m/nofp/libc.a
[ -f "$picolibc_libc" ] || fail "no $picolibc_libc"
mingw_lib=/usr/x86_64-w64-mingw32/lib
# What each C library and libgcc define, the names an object may need.
{
  nm -D --defined-only "$(gcc -print-file-name=libc.so.6)"
  nm --defined-only "$(gcc -print-libgcc-file-name)" 2>/dev/null
} | awk 'NF == 3 { print $3 }' | sed 's/@.*//' | sort -u >"$work/glibc.names"
{
  nm -D --defined-only /usr/lib/x86_64-linux-musl/libc.so
  nm --defined-only "$(gcc -print-libgcc-file-name)" 2>/dev/null
} | awk 'NF == 3 { print $3 }' | sort -u >"$work/musl.names"
arm-none-eabi-nm --defined-only "$(arm-none-eabi-gcc "${m3[@]}" -print-file-name=libc.a)" \
  "$(arm-none-eabi-gcc "${m3[@]}" -print-libgcc-file-name)" 2>/dev/null |
  awk 'NF == 3 { print $3 }' | sort -u >"$work/newlib.names"
arm-none-eabi-nm --defined-only "$picolibc_libc" "$(arm-none-eabi-gcc "${m3[@]}" -print-libgcc-file-name)" \
  2>/dev/null | awk 'NF == 3 { print $3 }' | sort -u >"$work/picolibc.names"
x86_64-w64-mingw32-nm --defined-only "$mingw_lib/libmsvcrt.a" "$mingw_lib/libmingwex.a" \
  "$(x86_64-w64-mingw32-gcc -print-libgcc-file-name)" 2>/dev/null |
  awk 'NF == 3 { print $3 }' | sort -u >"$work/mingw.names"
# macOS: libSystem's string routines, and what the compiler calls in it.
printf '%s\n' _memchr _memmove _memset _memcpy _strlen _strnlen _strcspn _strchr _bzero ___bzero \
  ___stack_chk_fail ___stack_chk_guard | sort >"$work/macos.names"

# C library|name|C++ compiler and its flags, one per line.
builds="glibc|g++|g++ -fPIC
glibc|clang++|clang++ -fPIC
glibc|clang++ libc++|clang++ -stdlib=libc++ -fPIC
glibc|g++-11|g++-11 -fPIC
glibc|clang++-13|clang++-13 -fPIC
musl|g++|g++ -fPIC $(musl_with "$(gcc -print-file-name=)")
musl|clang++|clang++ -fPIC $(musl_with "$(clang -print-resource-dir)")
newlib|arm-none-eabi-g++|arm-none-eabi-g++ ${m3[*]}
picolibc|arm-none-eabi-g++|arm-none-eabi-g++ --specs=picolibc.specs ${m3[*]}
mingw|x86_64-w64-mingw32-g++|x86_64-w64-mingw32-g++
macos|clang++ arm64|clang++ --target=arm64-apple-macos13 -isysroot cmake/toolchains/macos-stand-in-sdk -stdlib=libc++"

# build LIBC NAME CXX EXCEPTIONS OPT: compiles the routine so, in a directory
# of its own; checks what its object needs; makes a shared library of it with
# the C compiler and links c_cases with it (runs it, on Linux). Prints one
# line, and a FAIL line on failure.
build() {
  local libc=$1 name=$2 cxx=$3 ex=$4 opt=$5 dir needs unknown result
  dir=$work/runtime/$libc-${name// /-}$ex$opt
  rm -rf "$dir" && mkdir -p "$dir"
  # shellcheck disable=SC2086 # the compiler's words
  $cxx -std=c++20 "$opt" "$ex" -c lib/libc/string/stresep.cpp -o "$dir/stresep.o" 2>"$dir/log" ||
    { cat "$dir/log"; echo "FAIL: $libc, $name $ex $opt: does not compile"; return; }
  case $libc in
  newlib | picolibc) needs=$(arm-none-eabi-nm -u "$dir/stresep.o") ;;
  mingw) needs=$(x86_64-w64-mingw32-nm -u "$dir/stresep.o") ;;
  macos) needs=$("$llvm_nm" -u "$dir/stresep.o") ;;
  *) needs=$(nm -u "$dir/stresep.o") ;;
  esac
  needs=$(awk '{ print $NF }' <<<"$needs" | sort -u)
  unknown=$(comm -23 <(echo "$needs") "$work/$libc.names" | paste -sd' ')
  [ -z "$unknown" ] || { echo "FAIL: $libc, $name $ex $opt: the object needs $unknown"; return; }
  result="needs $(paste -sd' ' <<<"$needs")"
  case $libc in
  glibc | musl)
    local cc=gcc
    [ "$libc" = musl ] && cc=musl-gcc
    if ! { "$cc" -shared -Wl,--version-script=cmake/stresep.map "$dir/stresep.o" -o "$dir/libstresep.so" &&
      "$cc" -O2 -Iinclude tests/c_cases.c -L"$dir" -lstresep -Wl,-rpath,"$dir" -o "$dir/c_cases" &&
      "$dir/c_cases" >"$dir/run.log"; } 2>>"$dir/log"; then
      cat "$dir/log" "$dir/run.log" 2>/dev/null
      echo "FAIL: $libc, $name $ex $opt: $cc's program with the shared library"
      return
    fi
    result+="; $cc: c_cases linked with libstresep.so: $(grep -oE '[0-9]+ passed, 0 failed' "$dir/run.log")"
    ;;
  mingw)
    if ! { x86_64-w64-mingw32-gcc -shared cmake/stresep.def "$dir/stresep.o" -o "$dir/stresep.dll" \
      -Wl,--out-implib,"$dir/libstresep.dll.a" &&
      x86_64-w64-mingw32-gcc -O2 -Iinclude tests/c_cases.c "$dir/libstresep.dll.a" -o "$dir/c_cases.exe"; } \
      2>>"$dir/log"; then
      cat "$dir/log"
      echo "FAIL: $libc, $name $ex $opt: the C program with the DLL"
      return
    fi
    result+="; x86_64-w64-mingw32-gcc: stresep.dll, and c_cases.exe linked with it"
    ;;
  newlib | picolibc)
    local specs=(--specs=nosys.specs)
    [ "$libc" = picolibc ] && specs=(--specs=picolibc.specs --oslib=semihost --crt0=semihost)
    local linked=yes
    arm-none-eabi-gcc "${specs[@]}" "${m3[@]}" -O2 -Iinclude tests/c_cases.c "$dir/stresep.o" \
      -o "$dir/c_cases.elf" 2>>"$dir/log" || linked=no
    # The one build doc/porting.md gives a flag for: unoptimised, with exceptions,
    # the object's unwind tables call in libgcc's unwinder, which needs
    # __exidx_start, and picolibc's linker script throws those tables away.
    if [ "$libc$ex$opt" = picolibc-fexceptions-O0 ]; then
      if [ $linked = yes ] || ! grep -q "undefined reference to \`__exidx_start'" "$dir/log"; then
        cat "$dir/log"
        echo "FAIL: doc/porting.md says that this needs -fno-exceptions: it does not fail so"
        return
      fi
      echo "$result; does not link: libgcc's unwinder needs __exidx_start (the -fno-exceptions of doc/porting.md)"
      return
    fi
    [ $linked = yes ] || { cat "$dir/log"; echo "FAIL: $libc, $name $ex $opt: the C program"; return; }
    result+="; arm-none-eabi-gcc: c_cases.elf linked with it"
    ;;
  esac
  echo "$result"
}
# Every build, $jobs at a time; each prints to its own file, shown in order.
runs=()
while IFS='|' read -r libc name cxx; do
  for ex in -fexceptions -fno-exceptions; do
    for opt in -O0 -O2 -Os; do
      runs+=("$libc|$name|$cxx|$ex|$opt")
    done
  done
done <<<"$builds"
mkdir -p "$work/runtime"
i=0
for run in "${runs[@]}"; do
  IFS='|' read -r libc name cxx ex opt <<<"$run"
  build "$libc" "$name" "$cxx" "$ex" "$opt" >"$work/runtime/$i.out" 2>&1 &
  i=$((i + 1))
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
done
wait
failed=0
for ((i = 0; i < ${#runs[@]}; i++)); do
  IFS='|' read -r libc name cxx ex opt <<<"${runs[i]}"
  printf '%-9s %-22s %-15s %-4s %s\n' "$libc" "$name" "$ex" "$opt" "$(tail -n 1 "$work/runtime/$i.out")"
  if grep -q '^FAIL' "$work/runtime/$i.out"; then
    cat "$work/runtime/$i.out"
    failed=$((failed + 1))
  fi
done
((failed == 0)) || fail "$failed builds failed"
echo "no C++ runtime: ${#runs[@]} builds, each needing only its C library and libgcc; $((SECONDS - start)) s"

step "the signedness of plain char, as stresep(3) and stresep.h give it"
for pair in powerpc-linux-gnu:unsigned arm-linux-gnueabihf:unsigned aarch64-linux-gnu:unsigned \
  thumbv7m-none-eabi:unsigned s390x-linux-gnu:unsigned riscv64-linux-gnu:unsigned \
  i686-linux-gnu:signed x86_64-linux-gnu:signed x86_64-w64-windows-gnu:signed \
  arm64-apple-macos13:signed x86_64-apple-macos13:signed aarch64-windows-msvc:signed; do
  target=${pair%:*} want=${pair#*:}
  macros=$(clang --target="$target" -dM -E -x c /dev/null)
  got=signed
  grep -q '__CHAR_UNSIGNED__' <<<"$macros" && got=unsigned
  [ "$got" = "$want" ] || fail "plain char is $got on $target, not $want"
  printf '%-24s %s\n' "$target" "$got"
done

step "the compilers of doc/porting.md for the range's views: tokens | std::views::take(2)"
cat >"$work/take.cpp" <<'CPP'
#include <stresep.hpp>

#include <cstring>
#include <ranges>

int main() {
  char line[] = "a,b\\,c,d";
  stresep_tokens tokens(line, ",", '\\');
  int n = 0;
  for (char *token : tokens | std::views::take(2))
    n += static_cast<int>(std::strlen(token));
  return n == 4 && std::strcmp(tokens.rest(), "d") == 0 ? 0 : 1;
}
CPP
# COMPILER:compiles|rejects, as doc/porting.md has it.
for pair in g++-11:compiles g++:compiles clang++-13:rejects clang++:rejects \
  "clang++ -stdlib=libc++:rejects"; do
  cxx=${pair%:*} want=${pair##*:} got=rejects
  # shellcheck disable=SC2086 # the compiler's words
  if $cxx -std=c++20 -Iinclude "$work/take.cpp" "$work/elf-g++/libstresep.a" -o "$work/take" 2>"$work/take.log"; then
    got=compiles
    "$work/take" || fail "$cxx: the tokens taken by views::take(2) are wrong"
  fi
  [ "$got" = "$want" ] || fail "$cxx $got views::take(2), which doc/porting.md says it $want"
  echo "$cxx: $got it, as doc/porting.md says"
done

step "the routine copied: every recipe of doc/porting.md ran and passed; no build needs a C++ runtime"
