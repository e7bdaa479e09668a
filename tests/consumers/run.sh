#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the library into a temporary prefix and builds and runs two
# consumers against it: a C program through pkg-config, and a C++ program
# through find_package, linked with the shared and with the static library.
# Usage: run.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name stresep.pc)")/..
export PKG_CONFIG_PATH=$libdir/pkgconfig
export LD_LIBRARY_PATH=$libdir

test -f "$prefix/include/stresep.h"
test -f "$prefix/share/man/man3/stresep.3"
test -L "$prefix/share/man/man3/_stresep.3"

# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$here/c-pkgconfig/main.c" -o "$work/c-consumer" \
  $(pkg-config --cflags --libs stresep)
"$work/c-consumer"

cmake -S "$here/cxx-cmake" -B "$work/cxx" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cxx" >/dev/null
"$work/cxx/consumer"
"$work/cxx/consumer_static"
echo "install and consumers: ok"
