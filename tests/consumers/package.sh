#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the Debian package, lists it, installs it with dpkg, and uses the
# installed copy as a user would: a C program built with the system's
# pkg-config and cc, a C++ program through find_package, the installed
# stresep-split, and both manual pages where man finds them. Removes the
# package at the end. Needs root.
# Usage: package.sh BUILD_DIR (configured with the tests off)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
work=$(mktemp -d)
installed=
cleanup() {
  [[ -z $installed ]] || dpkg -P stresep >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if dpkg-query -W -f='${Status}' stresep 2>/dev/null | grep -q 'ok installed'; then
  echo "package.sh: a stresep package is already installed; remove it first" >&2
  exit 1
fi

rm -f "$build"/stresep_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/stresep_*.deb)
echo "--- $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Architecture Depends
dpkg-deb --contents "$deb" | awk '{ print $1, $6, $7, $8 }'

dpkg -i "$deb" >/dev/null
installed=1
test -f /usr/share/doc/stresep/copyright

echo "--- C consumer: cc with the system's pkg-config"
# shellcheck disable=SC2046
cc "$here/c-pkgconfig/main.c" -o "$work/c-consumer" $(pkg-config --cflags --libs stresep)
"$work/c-consumer"
ldd "$work/c-consumer" | grep libstresep

echo "--- C++ consumer: find_package"
cmake -S "$here/cxx-cmake" -B "$work/cxx" >/dev/null
cmake --build "$work/cxx" >/dev/null
"$work/cxx/consumer"
"$work/cxx/consumer_static"

echo "--- $(command -v stresep-split) --sample"
stresep-split --sample

echo "--- manual pages"
man -w stresep stresep-split _stresep
echo "package: ok"
