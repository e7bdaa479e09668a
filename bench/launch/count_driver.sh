# SPDX-License-Identifier: BSD-2-Clause
# Sourced by count.sh, floor.sh and user.sh, with $out set to the default
# results file: takes [--out=FILE] from their arguments, builds the callgrind
# driver against the default build's static library (out/x) as
# $build/count-driver, and gives count, which runs it.
for a in "$@"; do
  case $a in
  --out=*) out=${a#*=} ;;
  *) echo "unknown argument: $a" >&2; exit 2 ;;
  esac
done
build=out/x
cmake -S . -B "$build" -G Ninja -DSTRESEP_BUILD_TESTS=OFF -DSTRESEP_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" --target stresep_static >/dev/null
c++ -std=c++20 -O2 -g -fPIE -pie -Wall -Wextra -Iinclude -Ibench -Itests bench/launch/count_driver.cpp \
  -o "$build/count-driver" "$build/libstresep.a"

# count ARG...: runs the driver with ARG... under callgrind; prints the
# instructions counted and what the driver printed (the tokens).
count() { # prints the instructions callgrind counted, and the tokens
  local log tokens
  log=$(mktemp)
  tokens=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$log" \
    "$build/count-driver" "$@")
  echo "$(sed -n 's/.*Collected : //p' "$log") $tokens"
  rm -f "$log"
}
