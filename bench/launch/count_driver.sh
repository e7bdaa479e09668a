# SPDX-License-Identifier: BSD-2-Clause
# Sourced by count.sh and floor.sh, with $out set to the default results file:
# takes [--out=FILE] from their arguments, and builds the callgrind driver
# against the default build's static library (out/x) as $build/count-driver.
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
